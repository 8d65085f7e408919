// InstallLog.cpp: formatting status lines and handing them to the main window, and writing them
// to standard output. Appending to the status list is the main window's.
#include "InstallLog.h"

#include "InstallWindows.h"
#include "Post.h"
#include "Thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex logOutputLock;
std::atomic<HWND> logWindow = NULLHANDLE;

}

std::string InstallEscapeLogText(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte < 0xa0)) {
            // C0, DEL and C1 bytes could move the cursor or start a terminal command.
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void InstallWriteLogLine(std::string_view text)
{
    std::string line = InstallEscapeLogText(text);
    line += '\n';
    std::lock_guard<std::mutex> hold(logOutputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void InstallSetLogWindow(HWND hwnd) { logWindow.store(hwnd); }

void LogStatus(const char* format, ...)
{
    char line[INSTALL_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    HWND hwnd = logWindow.load();
    if (!hwnd) {
        InstallWriteLogLine(line);
        return;
    }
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
