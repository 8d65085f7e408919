// Str.h: string helpers over zero-terminated byte strings, changed in place or copied to the
// heap. They keep no state and may be called from any thread.
#pragma once

#include "vlos2types.h"

#include <cstddef>

constexpr ULONG STR_TRIM_LEADING = 0x1;
constexpr ULONG STR_TRIM_TRAILING = 0x2;

// Cuts every carriage return and line feed off the end; returns the string.
char* StrChompEol(char* string);
// Removes blanks (0x20 only; tabs stay) at the start (STR_TRIM_LEADING) and/or the end
// (STR_TRIM_TRAILING), leading ones first; returns the string.
char* StrTrim(char* string, ULONG flags);

// The heap strings below are the caller's, released with free(); null when memory runs out.

constexpr size_t STR_PRINTF_SIZE = 152;   // StrDupPrintf keeps at most 151 characters
constexpr size_t STR_ELAPSED_SIZE = 16;   // FormatElapsed's output, the longest time included

// Formats like printf, cut after STR_PRINTF_SIZE - 1 characters; a heap copy.
char* StrDupPrintf(PCSZ format, ...) __attribute__((format(printf, 1, 2)));
// A heap string of first followed by second; a null argument counts as "".
char* StrConcat(PCSZ first, PCSZ second);
// Turns every backslash into a slash in place; returns the string.
char* StrSlashes(char* string);
// Compares byte by byte as unsigned values: 0 when both end together, -1 when a ends first or
// has the smaller byte, 1 otherwise.
int StrCompare(PCSZ a, PCSZ b);
// With a zero among the first size bytes: its index + 1. Otherwise writes a zero into the last
// byte and returns size - 1. A size of 0 writes nothing and returns 0.
ULONG StrTerminate(char* buffer, ULONG size);
// Writes the time as hours, minutes and seconds ("1:02:05" for 3725) into output, which holds
// STR_ELAPSED_SIZE bytes; a negative time reads as 0.
void FormatElapsed(LONG seconds, char* output);
