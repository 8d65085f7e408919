// HostPath.cpp: the translation of system paths, and where the user's home is.
#include "HostPath.h"

#include "vlos2.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hostfiles {

std::string homeDirectory()
{
    // An empty HOME counts as unset, so the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // Entry's strings are stored in this buffer, so it must live until pw_dir has been copied into
    // the returned string. sysconf gives -1 when it knows no limit; 16384 bytes are used then.
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::optional<std::string> fromSystemPath(std::string_view path)
{
    std::string terminated(path);
    // The translation takes a C string, so a zero byte inside would silently cut the path short:
    // "a", zero, "b" would become "a".
    if (terminated.empty() || terminated.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<char> native(PATH_MAX);
    if (!VlTranslatePath(terminated.c_str(), native.data(), ULONG(native.size())))
        return std::nullopt;
    return std::string(native.data());
}

}
