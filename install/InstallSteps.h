// InstallSteps.h: the installation itself, as the object thread runs it: unpacking "install.zip"
// through the unzip library into the target directory, then the desktop object. Every step is
// reported through LogStatus; the windows and the closing that follows are InstallProgram's.
#pragma once

#include "vlos2.h"

#include <cstddef>

// The target directory's buffer: the entry field's 259 characters, a backslash appended to
// them, and the terminator.
constexpr size_t INSTALL_TARGET_LENGTH = CCHMAXPATH - 1;
constexpr size_t INSTALL_TARGET_SIZE = INSTALL_TARGET_LENGTH + 2;

enum class InstallOutcome {
    Installed,     // unpacked; "Installation successful." is logged
    UnzipFailed,   // Unzip answered an error number, logged as such
    FatalError,    // the unzip library could not be set up; nothing was unpacked
};

enum class DesktopIcon { Skip, Create };

// Runs the installation into targetDirectory (a system path such as "C:\VANTOREL" or a native
// one, not empty, of at most INSTALL_TARGET_LENGTH characters), appending a backslash to it in
// place unless it ends in one or in "/". The archive is "install.zip" in the current directory.
// Call on one thread at a time.
InstallOutcome InstallRun(char (&targetDirectory)[INSTALL_TARGET_SIZE], DesktopIcon icon);
