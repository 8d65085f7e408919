// DesktopEntry.cpp: the desktop entry's format. Values are escaped as the format wants
// (backslash, newline, tab, carriage return; a leading space), and Exec quotes its one argument
// with '"', '`', '$' and '\' escaped and '%' doubled, so no path can add a key, a line or an
// argument.
#include "DesktopEntry.h"

#include "HostPath.h"
#include "UniqueFd.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a setup string and a title into a launcher file on the desktop. parseProgramSetup yields
// the program's settings, desktopEntryText composes the text from them, desktopDirectory and
// desktopFileName say where it belongs, and writeDesktopFile puts it there. The functions share no
// state, but the text relies on its values having passed this control byte check: titles are
// tested in desktopEntryText, setup values in parseProgramSetup. Tab, newline and carriage return
// pass because deEscapeValue can express them.
bool deHasForbiddenControl(std::string_view value)
{
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            return true;
    }
    return false;
}

// Works from the input into a separate string, so the backslashes it adds are not escaped again.
// Just the first blank needs "\s": "  x" becomes "\s x".
std::string deEscapeValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // Readers strip leading blanks from values; an escaped space survives.
    if (!out.empty() && out.front() == ' ')
        out.replace(0, 1, "\\s");
    return out;
}

// This is the inner of two layers, as desktopEntryText passes the result through deEscapeValue.
// "/a$b" becomes "/a\$b" inside quotes here and "/a\\$b" in the file; readers undo the layers in
// reverse order.
std::string deQuoteArgument(std::string_view argument)
{
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    out += '"';
    return out;
}

std::string deUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A path of user-dirs.dirs: "$HOME/x", "$HOME" or "/x", with backslash escapes.
std::optional<std::string> deUserDirsPath(std::string_view line)
{
    // The key has to start the line, so comments and indented assignments are passed over.
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    if (line.substr(0, key.size()) != key)
        return std::nullopt;
    line.remove_prefix(key.size());
    if (line.size() < 2 || line.front() != '"')
        return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the value.
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    if (!closed)
        return std::nullopt;
    // Requiring the '/' keeps "$HOMEX" from matching. substr(5) drops "$HOME": "$HOME/Desk" adds
    // "/Desk" to the home directory, and "$HOME" adds nothing.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
        return hostfiles::homeDirectory() + value.substr(5);
    if (!value.empty() && value.front() == '/')
        return value;
    return std::nullopt;
}

// Failures on the parents are ignored, since they may exist already; the last mkdir and the stat
// decide. The stat is needed because EEXIST also comes back for a plain file. It follows links, so
// a link to a directory will do.
bool deMakeDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}

namespace wps {

std::optional<ProgramSetup> parseProgramSetup(std::string_view setup)
{
    ProgramSetup program;
    bool seenExe = false, seenDir = false, seenType = false;
    while (!setup.empty()) {
        size_t end = setup.find(';');
        std::string_view part = setup.substr(0, end);
        // Cuts off the part and its ';'. The last part has no ';', and then the rest is consumed,
        // which ends the loop.
        setup.remove_prefix(end == std::string_view::npos ? setup.size() : end + 1);
        if (part.empty())
            continue;
        size_t equals = part.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        std::string key = deUpper(part.substr(0, equals));
        std::string_view value = part.substr(equals + 1);
        // Comes before the key is looked up, so a control byte in the value of an unknown key also
        // rejects the string.
        if (deHasForbiddenControl(value))
            return std::nullopt;
        bool* seen = key == "EXENAME" ? &seenExe
            : key == "STARTUPDIR"     ? &seenDir
            : key == "PROGTYPE"       ? &seenType
                                      : nullptr;
        // Unknown keys are ignored and may repeat, unlike the three known ones.
        if (!seen)
            continue;
        // A second EXENAME, STARTUPDIR or PROGTYPE rejects the whole string, even if the first was
        // empty.
        if (*seen)
            return std::nullopt;
        *seen = true;
        if (key == "PROGTYPE") {
            program.terminal = deUpper(value) == "WINDOWABLEVIO" || deUpper(value) == "FULLSCREEN";
            continue;
        }
        // An empty STARTUPDIR means none; an empty EXENAME leaves exeName empty and is rejected
        // after the loop.
        if (value.empty())
            continue;
        std::optional<std::string> native = hostfiles::fromSystemPath(value);
        if (!native)
            return std::nullopt;
        (key == "EXENAME" ? program.exeName : program.startupDir) = *native;
    }
    if (program.exeName.empty())
        return std::nullopt;
    // "/a/b//" becomes "/a/b", while "/" stays because the size test keeps the last character.
    while (program.startupDir.size() > 1 && program.startupDir.back() == '/')
        program.startupDir.pop_back();
    return program;
}

std::optional<std::string> desktopEntryText(std::string_view title, const ProgramSetup& setup)
{
    if (title.empty() || deHasForbiddenControl(title))
        return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n";
    text += "Name=" + deEscapeValue(title) + "\n";
    // Quoting must come first: the other way round, the quoting backslashes would reach the file
    // unescaped and be lost when the value is read.
    text += "Exec=" + deEscapeValue(deQuoteArgument(setup.exeName)) + "\n";
    if (!setup.startupDir.empty())
        text += "Path=" + deEscapeValue(setup.startupDir) + "\n";
    text += setup.terminal ? "Terminal=true\n" : "Terminal=false\n";
    return text;
}

std::string desktopDirectory()
{
    // A relative value is treated as unset, here and for XDG_CONFIG_HOME below.
    if (const char* value = std::getenv("XDG_DESKTOP_DIR"); value && value[0] == '/')
        return value;
    std::string config;
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/')
        config = value;
    else
        config = hostfiles::homeDirectory() + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    // A missing file gives no lines, so the search falls through to the default. Lines that do not
    // parse leave an earlier match in place.
    while (std::getline(dirs, line)) {
        if (std::optional<std::string> path = deUserDirsPath(line))
            found = path;   // the last assignment wins, as in the shell
    }
    if (found)
        return *found;
    return hostfiles::homeDirectory() + "/Desktop";
}

// "My App" becomes "My%20App.desktop". '%' is itself encoded, as %25, so different titles give
// different names. Each byte of a UTF-8 character is encoded separately.
std::string desktopFileName(std::string_view title)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : title) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name += char(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name + ".desktop";
}

bool writeDesktopFile(const std::string& directory, const std::string& fileName, const std::string& text,
    ExistingEntry existing)
{
    // 255 bytes is the usual limit for one file name, and encoding can triple a title's length.
    if (fileName.size() > 255 || !deMakeDirectories(directory))
        return false;
    std::string finalPath = directory + "/" + fileName;
    // Placed in the destination directory because rename and link do not work across file systems.
    std::string temporaryPath = directory + "/.vlwps-XXXXXX";
    // Desktops start only entries that are executable.
    if (!hostfiles::writeNewFile(temporaryPath, text.data(), text.size(), 0755))
        return false;
    // rename replaces an existing entry in one step. link fails if the name is taken, so for Fail
    // the test and the creation are one operation and no other process can slip in between.
    bool placed = existing == ExistingEntry::Replace ? rename(temporaryPath.c_str(), finalPath.c_str()) == 0
                                                     : link(temporaryPath.c_str(), finalPath.c_str()) == 0;
    // After a successful link the file has two names and the temporary one must go. After a
    // successful rename that name no longer exists, so the unlink is left out.
    if (!placed || existing == ExistingEntry::Fail)
        unlink(temporaryPath.c_str());
    return placed;
}

}
