// DesktopEntry.h: program objects as freedesktop desktop entries: the setup string read, the
// entry's text composed with every value escaped, and the file written atomically into the
// user's desktop directory. The export in WinObject.cpp checks its arguments and calls these.
#ifndef VL_WPS_DESKTOPENTRY_H
#define VL_WPS_DESKTOPENTRY_H

#include <optional>
#include <string>
#include <string_view>

namespace wps {

struct ProgramSetup {
    std::string exeName;      // native path
    std::string startupDir;   // native path; empty: none
    bool terminal = false;
};

enum class ExistingEntry { Fail, Replace };

// The setup string's program settings, or nothing when it is malformed or names no program.
std::optional<ProgramSetup> parseProgramSetup(std::string_view setup);

// The desktop entry's text, or nothing when a value cannot be written in the format.
std::optional<std::string> desktopEntryText(std::string_view title, const ProgramSetup& setup);

// $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of user-dirs.dirs in the XDG config directory, else
// ~/Desktop.
std::string desktopDirectory();

// The entry's file name for a title: letters, digits, '-' and '_' as they are, every other byte
// as %XX, so no title can name another directory or a hidden file.
std::string desktopFileName(std::string_view title);

// Writes the text as the file, creating the directory if needed; false when it exists and
// existing says Fail, or when writing fails (nothing is left half-written).
bool writeDesktopFile(const std::string& directory, const std::string& fileName, const std::string& text,
    ExistingEntry existing);

}

#endif
