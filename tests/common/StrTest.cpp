// The line helpers the talk server runs on every notice line.
#include "Str.h"

#include <gtest/gtest.h>
#include <string>

// Both helpers edit a zero-terminated string in place and return the pointer they were given. Each
// case therefore works on its own writable copy and checks the returned pointer as well as the
// text.
TEST(Str, ChompEolCutsLineEndsOffTheEndOnly)
{
    struct Case {
        const char* why;
        std::string text;
        std::string want;
    };
    // Cutting goes backwards from the end and stops at the first other character: "abc\r\n\r"
    // loses three characters, while "a\rb\n" loses one because the b protects the CR before it.
    const Case cases[] = {
        { "CR LF CR at the end", "abc\r\n\r", "abc" },
        { "a CR inside stays", "abc\rx", "abc\rx" },
        { "LF alone", "line\n", "line" },
        { "only line ends", "\r\n\n", "" },
        { "empty", "", "" },
        { "a CR before the last text stays", "a\rb\n", "a\rb" },
        { "blanks are not line ends", "ab \n", "ab " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string buffer = c.text;
        EXPECT_EQ(StrChompEol(buffer.data()), buffer.data());
        // The std::string keeps its old length after the cut, so the text is read again up to its
        // new terminator.
        EXPECT_EQ(std::string(buffer.c_str()), c.want);
    }
}

TEST(Str, TrimRemovesBlanksOnTheSidesItIsAskedFor)
{
    struct Case {
        const char* why;
        std::string text;
        ULONG flags;
        std::string want;
    };
    const Case cases[] = {
        { "both sides, the inner blank kept", "  two words  ", STR_TRIM_LEADING | STR_TRIM_TRAILING,
            "two words" },
        { "leading only", "  left  ", STR_TRIM_LEADING, "left  " },
        { "trailing only, as for notice lines", "  right  ", STR_TRIM_TRAILING, "  right" },
        { "blanks only become empty", "     ", STR_TRIM_LEADING | STR_TRIM_TRAILING, "" },
        { "blanks only, trailing", "   ", STR_TRIM_TRAILING, "" },
        { "tabs are not blanks", "\t x \t", STR_TRIM_LEADING | STR_TRIM_TRAILING, "\t x \t" },
        { "no flags, no change", "  x  ", 0, "  x  " },
        { "empty", "", STR_TRIM_LEADING | STR_TRIM_TRAILING, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string buffer = c.text;
        // As the result is the start of the buffer, trimming leading blanks has to move the text
        // down; a pointer advanced past the blanks would fail here.
        EXPECT_EQ(StrTrim(buffer.data(), c.flags), buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), c.want);
    }
}
