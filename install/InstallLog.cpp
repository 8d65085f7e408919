// InstallLog.cpp: formatting status lines, writing them to standard output as they are logged and
// handing them to the main window. Appending to the status list is the main window's.
#include "InstallLog.h"

#include "InstallWindows.h"
#include "LogLine.h"
#include "Post.h"
#include "Thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<HWND> logWindow = NULLHANDLE;

}

void InstallSetLogWindow(HWND hwnd) { logWindow.store(hwnd); }

void LogStatus(const char* format, ...)
{
    char line[INSTALL_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    LogWriteLine(line);   // here, not in the window: a line the window never gets is still seen
    HWND hwnd = logWindow.load();
    if (!hwnd)
        return;
    char* copy = strdup(line);
    if (!copy)
        return;   // a line that cannot be copied is lost
    if (CurrentThreadId() == 1) {
        WinSendMsg(hwnd, WMU_LOGLINE, MPFROMP(copy), MPVOID);
        return;
    }
    // Only TRUE means posted; a window that is gone answers with its error value.
    if (PostRetry(hwnd, WMU_LOGLINE, MPFROMP(copy), MPVOID) != TRUE)
        std::free(copy);
}
