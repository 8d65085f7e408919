// EchoLog.h: the status log, the echo server's one report channel. Every line also goes to
// standard output, flushed, in the order the log receives it, with control characters escaped
// so that a caller's name cannot forge a line or drive the operator's terminal.
#ifndef ECHOLOG_H
#define ECHOLOG_H

#include <cstddef>

// A log line holds at most this many characters; longer text is cut there.
constexpr size_t ECHO_LOG_LINE_SIZE = 104;

// printf-style; any thread. Writes one line to standard output at once and hands a heap copy to
// the sink, if one is installed (the main window: sent on thread 1, posted from other threads).
void LogStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where LogStatus hands its lines: a function that takes ownership of the malloc'd text, or
// null to write lines straight to standard output. The main window installs one that sends or
// posts the line to itself; it may be called on any thread.
using EchoLogSink = void (*)(char* line);
void EchoSetLogSink(EchoLogSink sink);

#endif
