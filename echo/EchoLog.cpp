// EchoLog.cpp: formatting and writing status-log lines. The window half (the list box that
// shows them) lives with the main window; until that exists lines go straight to stdout.
#include "EchoLog.h"
#include "LogLine.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<EchoLogSink> logSink = nullptr;

}

void LogStatus(const char* format, ...)
{
    char line[ECHO_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    EchoLogSink sink = logSink.load();
    if (!sink) {
        LogWriteLine(line);
        return;
    }
    char* copy = strdup(line);
    if (copy)
        sink(copy);   // a line that cannot be copied is lost
}

void EchoSetLogSink(EchoLogSink sink) { logSink.store(sink); }
