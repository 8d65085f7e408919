// FileSystem.h: what the file calls stand on: path translation, the registered devices and
// their open handles, and directory searches. The calls themselves are in DosFile.cpp.
#pragma once

#include "vlos2.h"

#include <string>
#include <vector>

namespace os2 {

// "C:\DIR\FILE" to the native path (see vlos2.h); false for a path that cannot be one. Each
// component takes the case of the file or directory that exists under it, if one does.
bool translatePath(const char* path, std::string& native);

bool registerDevice(const char* name, PFNVLDEVIOCTL ioctl, void* context);
// A new handle for the device registered under name; NULLHANDLE when there is none.
HFILE openDevice(const char* name);
bool isDeviceHandle(HFILE handle);
bool closeDevice(HFILE handle);
// ERROR_INVALID_HANDLE when the handle is no device's.
APIRET deviceControl(HFILE handle, ULONG category, ULONG function, PVOID params, ULONG paramsMax,
    PULONG paramsLength, PVOID data, ULONG dataMax, PULONG dataLength);

struct FoundFile {
    std::string name;
    ULONG size;
    ULONG allocated;
    ULONG attributes;
    FDATE date;
    FTIME time;
};

// The entries of a directory whose names match the pattern and whose attributes the search
// allows, in the order the directory gives them. ERROR_PATH_NOT_FOUND for a missing directory.
APIRET findFiles(const char* pattern, ULONG allowedAttributes, std::vector<FoundFile>& found);

// The search handle table: HDIR_SYSTEM is the process's one system search.
HDIR addSearch(HDIR requested, std::vector<FoundFile> found);
// Writes up to *count entries from the search's position into the buffer.
APIRET continueSearch(HDIR handle, PVOID buffer, ULONG bufferSize, PULONG count);
APIRET closeSearch(HDIR handle);

void fileDateTime(time_t when, FDATE& date, FTIME& time);

}
