// Str.cpp: line cleaning for text read from files.
#include "Str.h"

#include <cstring>

char* StrChompEol(char* string)
{
    size_t length = strlen(string);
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
        if (blanks > 0)
            memmove(string, string + blanks, strlen(string + blanks) + 1);
    }
    if (flags & STR_TRIM_TRAILING) {
        size_t length = strlen(string);
        while (length > 0 && string[length - 1] == ' ')
            string[--length] = '\0';
    }
    return string;
}
