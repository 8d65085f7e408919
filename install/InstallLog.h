// InstallLog.h: the status log, the installer's one report channel. A line goes to the main
// window, which appends it to its status list and writes it to standard output (flushed, control
// characters escaped, so a file name from the archive cannot drive the operator's terminal);
// while there is no main window it goes to standard output alone.
#pragma once

#include "vlpm.h"

#include <cstddef>

// A log line holds at most this many bytes with its terminator; longer text is cut.
constexpr size_t INSTALL_LOG_LINE_SIZE = 104;

// printf-style; any thread. Sends the line as a heap text to the main window on thread 1 and
// posts it with PostRetry from any other thread; the window frees it.
void LogStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The window that receives WMU_LOGLINE, or NULLHANDLE for standard output alone. Thread 1 sets
// it once the main window exists and clears it before destroying the window.
void InstallSetLogWindow(HWND hwnd);
