// HostPath.h: paths as the system writes them ("C:\VANTOREL\VANTOREL.EXE") turned into paths of
// this machine, and the user's home directory. Shared by the stand-ins that take file names
// (desktop objects, profiles, unzip); opening the files is left to each of them.
#ifndef VL_HOSTPATH_H
#define VL_HOSTPATH_H

#include <string>
#include <string_view>

namespace hostpath {

// Backslashes become slashes. A drive letter ("C:\x", "c:x") maps to the drive's directory: the
// value of VL_DRIVE_C for drive C if set, else ~/.vantorel/c. A path that starts with a backslash
// is on drive C. A native absolute path ("/opt/x") and a relative one stay as they are.
std::string fromSystemPath(std::string_view path);

// The directory a drive letter maps to, without a trailing slash; the letter in either case.
std::string driveDirectory(char letter);

// $HOME, else the password database's entry for this user, else "/".
std::string homeDirectory();

}

#endif
