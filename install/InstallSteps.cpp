// InstallSteps.cpp: the installation steps and the unzip library's callbacks, which turn what
// the library reports into status lines.
#include "InstallSteps.h"

#include "InstallLog.h"
#include "vlunzip.h"
#include "vlwps.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr PCSZ INSTALL_ARCHIVE = "install.zip";
// Unzip's limit on the archive's entries; a larger archive is refused whole.
constexpr ULONG INSTALL_MAX_ENTRIES = 100000;

int installWarning(PCSZ format, ...)
{
    char text[INSTALL_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogStatus("Warning: %s", text);
    return 0;
}

int installFileWritten(PSZ fileName)
{
    for (char* c = fileName; *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    LogStatus("Decompressed: %s", fileName);
    return 0;
}

int installProgress(ULONG, ULONG) { return 0; }

// A native path typed with its own separator ("/opt/vantorel/") is complete as it is. Text past
// the entry field's limit is cut, so the separator always fits.
void installEndWithSeparator(char (&targetDirectory)[INSTALL_TARGET_SIZE])
{
    size_t length = strnlen(targetDirectory, INSTALL_TARGET_LENGTH);
    targetDirectory[length] = '\0';
    if (length == 0 || targetDirectory[length - 1] == '\\' || targetDirectory[length - 1] == '/')
        return;
    targetDirectory[length] = '\\';
    targetDirectory[length + 1] = '\0';
}

// A library that cannot be set up would unpack with another caller's callbacks or options, so
// its failure ends the installation.
InstallOutcome installUnzip(char* targetDirectory)
{
    if (UnzipInit(installWarning, installFileWritten, installProgress) != UNZIP_OK) {
        LogStatus("Fatal error: %s", "UnzipInit failed.");
        return InstallOutcome::FatalError;
    }
    char self[] = "unzip.dll", overwrite[] = "-o", into[] = "-i", only[] = "-l", everything[] = "";
    PSZ arguments[] = { self, overwrite, into, targetDirectory, only, everything, nullptr };
    if (UnzipArgs(6, arguments) != UNZIP_OK) {
        LogStatus("Fatal error: %s", "UnzipArgs failed.");
        return InstallOutcome::FatalError;
    }
    ULONG filesWritten = 0;
    ULONG result = Unzip(INSTALL_ARCHIVE, &filesWritten, INSTALL_MAX_ENTRIES);
    if (result != UNZIP_OK) {
        LogStatus("Unzip returned %d.", static_cast<int>(result));
        return InstallOutcome::UnzipFailed;
    }
    return InstallOutcome::Installed;
}

bool installCreateIcon(const char* targetDirectory)
{
    std::string exeName = std::string(targetDirectory) + "VANTOREL.EXE";
    std::string setup = "EXENAME=" + exeName + ";PROGTYPE=PM;STARTUPDIR=" + targetDirectory;
    return WinCreateObject("WPProgram", "Vantorel", setup.c_str(), "<WP_DESKTOP>", CO_REPLACEIFEXISTS) != 0;
}

}

InstallOutcome InstallRun(char (&targetDirectory)[INSTALL_TARGET_SIZE], DesktopIcon icon)
{
    installEndWithSeparator(targetDirectory);
    InstallOutcome unpacked = installUnzip(targetDirectory);
    if (unpacked != InstallOutcome::Installed)
        return unpacked;
    if (icon == DesktopIcon::Create && !installCreateIcon(targetDirectory))
        LogStatus("Error creating desktop icon");
    LogStatus("Installation successful.");
    return InstallOutcome::Installed;
}
