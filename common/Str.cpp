// Str.cpp: line cleaning for text read from files, heap strings, comparison and time texts.
#include "Str.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* StrChompEol(char* string)
{
    size_t length = strlen(string);
    // Testing length first keeps string[length - 1] from reaching before the buffer when the
    // string is empty or holds nothing but line ends. "ab\r\n\n" goes from length 5 to 2.
    while (length > 0 && (string[length - 1] == '\r' || string[length - 1] == '\n'))
        string[--length] = '\0';
    return string;
}

char* StrTrim(char* string, ULONG flags)
{
    if (flags & STR_TRIM_LEADING) {
        size_t blanks = 0;
        while (string[blanks] == ' ')
            ++blanks;
        // Source and destination overlap, so memcpy would not do. The + 1 takes the terminator
        // along: "  ab" moves 3 bytes.
        if (blanks > 0)
            memmove(string, string + blanks, strlen(string + blanks) + 1);
    }
    if (flags & STR_TRIM_TRAILING) {
        // Measured only now because the leading pass may have shortened the string; one made of
        // blanks alone is already empty here if both flags are set.
        size_t length = strlen(string);
        while (length > 0 && string[length - 1] == ' ')
            string[--length] = '\0';
    }
    return string;
}

char* StrDupPrintf(PCSZ format, ...)
{
    if (!format)
        return strdup("");
    char text[STR_PRINTF_SIZE];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Only a negative result is a failure. Text that is too long yields its full uncut length, and
    // the buffer then already holds the cut, terminated part.
    if (length < 0)
        text[0] = '\0';
    return strdup(text);
}

char* StrConcat(PCSZ first, PCSZ second)
{
    first = first ? first : "";
    second = second ? second : "";
    size_t firstLength = strlen(first), secondLength = strlen(second);
    char* joined = static_cast<char*>(malloc(firstLength + secondLength + 1));
    if (!joined)
        return nullptr;
    memcpy(joined, first, firstLength);
    // The extra byte is second's terminator, which also ends the joined string.
    memcpy(joined + firstLength, second, secondLength + 1);
    return joined;
}

char* StrSlashes(char* string)
{
    for (char* at = string; *at; ++at) {
        if (*at == '\\')
            *at = '/';
    }
    return string;
}

int StrCompare(PCSZ a, PCSZ b)
{
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
    for (;; ++left, ++right) {
        // The unsigned view matters for bytes from 0x80 up: 0xE9 sorts after 'z' here, while as a
        // signed char it would be negative and sort before it.
        if (*left != *right)
            return *left < *right ? -1 : 1;   // an end is a zero byte, smaller than any other
        if (*left == 0)
            return 0;
    }
}

ULONG StrTerminate(char* buffer, ULONG size)
{
    if (size == 0)
        return 0;
    // The search stops at size, so an unterminated buffer is not read past its end. The count
    // includes the zero in this branch only: "abc" in 8 bytes gives 4, while 8 bytes without a
    // zero give 7 and lose the last one.
    if (const void* zero = memchr(buffer, 0, size))
        return ULONG(static_cast<const char*>(zero) - buffer) + 1;
    buffer[size - 1] = '\0';
    return size - 1;
}

void FormatElapsed(LONG seconds, char* output)
{
    LONG elapsed = seconds > 0 ? seconds : 0;
    // Hours are not wrapped into days. For 3725, 3725 / 60 is 62 and 62 % 60 leaves 2 minutes; the
    // largest 32-bit time gives "596523:14:07", 13 bytes with its zero.
    snprintf(output, STR_ELAPSED_SIZE, "%ld:%02ld:%02ld", long(elapsed / 3600), long(elapsed / 60 % 60),
        long(elapsed % 60));
}
