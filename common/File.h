// File.h: questions about files by name, through the control program's file calls. They keep no
// state and may be called from any thread.
#pragma once

#include "vlos2types.h"

#include <cstdint>

// The size in bytes of the file, or -1 when it cannot be opened or queried (also for a file of
// 4 GiB or more, which the query cannot describe).
int64_t FileSize(PCSZ fileName);

// True when at least one normal file (not hidden, system or a directory) matches the name, which
// may hold the wild cards "*" and "?" in its last component.
bool FileExists(PCSZ fileNameOrPattern);
