// HostPath.cpp: drive letters and backslashes of system paths mapped onto this machine's tree.
#include "HostPath.h"

#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hostpath {

// Turns system paths into native ones by choosing a directory for the drive and appending the rest
// with slashes turned round. fromSystemPath asks driveDirectory for that prefix, which falls back
// on homeDirectory when the drive's variable is unset or empty. The environment is read again on
// each call.
std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the fallback size. The strings of entry
    // live in this buffer.
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string driveDirectory(char letter)
{
    char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    char lower = char(std::tolower(static_cast<unsigned char>(letter)));
    std::string variable = std::string("VL_DRIVE_") + upper;
    std::string directory;
    if (const char* value = std::getenv(variable.c_str()); value && *value)
        directory = value;
    else
        directory = homeDirectory() + "/.vantorel/" + lower;
    // "/data//" becomes "/data", but a lone "/" stays, so the result is not emptied.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string fromSystemPath(std::string_view path)
{
    std::string rest;
    std::string prefix;
    bool hasDrive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    if (hasDrive) {
        prefix = driveDirectory(path[0]);
        path.remove_prefix(2);
    } else if (!path.empty() && path[0] == '\\') {
        prefix = driveDirectory('C');
    }
    rest.reserve(path.size());
    for (char c : path)
        rest.push_back(c == '\\' ? '/' : c);
    // driveDirectory's result is not empty, so an empty prefix means no drive was named.
    if (prefix.empty())
        return rest;
    // "C:x" is relative to the drive's root here: there is no current directory per drive.
    if (rest.empty() || rest.front() != '/')
        rest.insert(rest.begin(), '/');
    // Joining would turn "/x" into "//x".
    if (prefix == "/")
        return rest;
    return prefix + rest;
}

}
