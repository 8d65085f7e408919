// LogLine.cpp: escaping status-log lines and writing them to standard output.
#include "LogLine.h"

#include "vlcodepage.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex logOutputLock;

}

std::string LogEscapeText(std::string_view text)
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
        } else if (byte < 0x20 || byte == 0x7f) {
            // C0 and DEL bytes could move the cursor or start a terminal command.
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        } else {
            // Letters and signs of the code page; none of them is a C1 control in UTF-8.
            VlAppendCodePageUtf8(escaped, byte);
        }
    }
    return escaped;
}

void LogWriteLine(std::string_view text)
{
    std::string line = LogEscapeText(text);
    line += '\n';
    std::lock_guard<std::mutex> hold(logOutputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
