// Str.h: string helpers over zero-terminated byte strings, changed in place. They keep no
// state and may be called from any thread.
#pragma once

#include "vlos2types.h"

constexpr ULONG STR_TRIM_LEADING = 0x1;
constexpr ULONG STR_TRIM_TRAILING = 0x2;

// Cuts every carriage return and line feed off the end; returns the string.
char* StrChompEol(char* string);
// Removes blanks (0x20 only; tabs stay) at the start (STR_TRIM_LEADING) and/or the end
// (STR_TRIM_TRAILING), leading ones first; returns the string.
char* StrTrim(char* string, ULONG flags);
