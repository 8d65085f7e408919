// EchoLog.cpp: formatting and writing status-log lines. The window half (the list box that
// shows them) lives with the main window; until that exists lines go straight to stdout.
#include "EchoLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex logOutputLock;
std::atomic<EchoLogSink> logSink = nullptr;

}

std::string EchoEscapeLogText(std::string_view text)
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

void EchoWriteLogLine(std::string_view text)
{
    std::string line = EchoEscapeLogText(text);
    line += '\n';
    std::lock_guard<std::mutex> hold(logOutputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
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
        EchoWriteLogLine(line);
        return;
    }
    char* copy = strdup(line);
    if (copy)
        sink(copy);   // a line that cannot be copied is lost
}

void EchoSetLogSink(EchoLogSink sink) { logSink.store(sink); }
