// HostPath.h: system paths ("C:\VANTOREL\VANTOREL.EXE") as paths of this machine, through the
// control program's translation, and the user's home directory. Shared by the stand-ins that take
// file names (desktop objects, profiles, unzip); opening the files is left to each of them.
#ifndef VL_HOSTPATH_H
#define VL_HOSTPATH_H

#include <optional>
#include <string>
#include <string_view>

namespace hostfiles {

// The native path (VlTranslatePath's rules: drive letters, backslashes); nothing when the path
// is empty, holds a zero byte or is too long for this machine.
std::optional<std::string> fromSystemPath(std::string_view path);

// $HOME, else the password database's entry for this user, else "/".
std::string homeDirectory();

}

#endif
