// InstallLog.h: the status log, the installer's one report channel. A line goes to standard
// output as it is logged (flushed, control characters escaped, so a file name from the archive
// cannot drive the operator's terminal), then to the main window, which appends it to its
// status list.
#pragma once

#include "vlpm.h"

#include <cstddef>

// A log line holds at most this many bytes with its terminator; longer text is cut.
constexpr size_t INSTALL_LOG_LINE_SIZE = 104;

// printf-style; any thread. Writes the line to standard output, then sends it as a heap text to
// the main window on thread 1 and posts it with PostRetry from any other thread; the window
// frees it, and a text that could not be posted is freed here.
void LogStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The window that receives WMU_LOGLINE, or NULLHANDLE for standard output alone. Thread 1 sets
// it once the main window exists and clears it before destroying the window.
void InstallSetLogWindow(HWND hwnd);
