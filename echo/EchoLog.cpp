// EchoLog.cpp: formatting and writing status-log lines. Each line reaches standard output as it
// is logged; the window half (the list box that shows them) lives with the main window.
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
    LogWriteLine(line);   // here, not in the window: a line the window never gets is still seen
    EchoLogSink sink = logSink.load();
    if (!sink)
        return;
    char* copy = strdup(line);
    if (copy)
        sink(copy);   // a line that cannot be copied is lost
}

void EchoSetLogSink(EchoLogSink sink) { logSink.store(sink); }
