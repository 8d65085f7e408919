// File.cpp: file size and existence through DosOpen, DosQueryFileInfo and DosFindFirst.
#include "File.h"

#include "vlos2.h"

int64_t FileSize(PCSZ fileName)
{
    HFILE file = NULLHANDLE;
    ULONG action = 0;
    APIRET rc = DosOpen(fileName, &file, &action, 0, FILE_NORMAL,
        OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr);
    if (rc != 0)
        return -1;
    FILESTATUS3 status {};
    rc = DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status);
    DosClose(file);
    if (rc != 0)
        return -1;
    return int64_t(status.cbFile);
}

bool FileExists(PCSZ fileNameOrPattern)
{
    // A search handle of our own, closed at once: the process's one HDIR_SYSTEM search would be
    // shared with every other thread.
    HDIR search = HDIR_CREATE;
    FILEFINDBUF3 found {};
    ULONG count = 1;
    if (DosFindFirst(fileNameOrPattern, &search, FILE_NORMAL, &found, sizeof found, &count, FIL_STANDARD)
        != 0)
        return false;
    DosFindClose(search);
    return count > 0;
}
