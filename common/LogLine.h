// LogLine.h: status-log lines on standard output. Every line a program appends to its status
// log is also written here, so an operator or a test reads a headless program; the log
// windows themselves are each program's own.
#pragma once

#include <string>
#include <string_view>

// The text, in the system's code page (850, vlcodepage.h), as UTF-8 with every byte that could
// drive a terminal written as an escape: line feed as "\n", other C0 bytes and DEL as "\xNN",
// and a backslash doubled so the escapes stay unambiguous. Bytes 0x80-0xFF are the code page's
// characters ("Jos\x82" is "José"). Texts from peers and archives may hold any byte; none of
// them can forge a line or move the cursor.
std::string LogEscapeText(std::string_view text);

// Writes the escaped text and a line feed to standard output in one piece, and flushes it.
// Any thread may call it; lines of two threads never mix.
void LogWriteLine(std::string_view text);
