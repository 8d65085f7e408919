// The string helpers that make heap strings, compare, terminate and format times.
#include "Str.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The tests run each helper over a table of inputs and expected results. Helpers that change text
// in place get a fresh copy of the constant case, which they may write to. The strings that
// StrConcat and StrDupPrintf return are owned by a unique_ptr whose deleter calls free, so they
// are released even when an ASSERT leaves the test early.
struct FreeString {
    void operator()(char* string) const { free(string); }
};
using HeapString = std::unique_ptr<char, FreeString>;

TEST(StrHelpers, FormatElapsedWritesHoursMinutesAndSeconds)
{
    struct Case {
        LONG seconds;
        const char* want;
    };
    // Hours are neither padded nor limited, while minutes and seconds take two digits: 3725 is 1 *
    // 3600 + 2 * 60 + 5. The largest LONG leaves 847 seconds after 596523 hours, which is 14:07.
    // Negative times count as zero.
    const Case cases[] = {
        { 0, "0:00:00" },
        { 59, "0:00:59" },
        { 60, "0:01:00" },
        { 3599, "0:59:59" },
        { 3725, "1:02:05" },
        { 36000, "10:00:00" },
        { 2147483647, "596523:14:07" },
        { -5, "0:00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        char output[STR_ELAPSED_SIZE];
        // With no zero byte left in the buffer, a terminator that FormatElapsed failed to write
        // would show up in the comparison.
        memset(output, 'x', sizeof output);
        FormatElapsed(c.seconds, output);
        EXPECT_STREQ(output, c.want);
    }
}

TEST(StrHelpers, StrTerminateFindsOrForcesTheEnd)
{
    struct Case {
        const char* why;
        std::string bytes;
        ULONG size;
        ULONG want;
        std::string wantBytes;
    };
    // A zero that is found counts in the result, so "ab" gives 3. A forced zero replaces the last
    // byte within the size and gives its index, so 4 full bytes also give 3. Size 0 writes
    // nothing.
    const Case cases[] = {
        { "\"ab\" and its zero in 4 bytes", std::string("ab\0x", 4), 4, 3, std::string("ab\0x", 4) },
        { "4 bytes without a zero", "abcd", 4, 3, std::string("abc\0", 4) },
        { "a zero in the first byte", std::string("\0bcd", 4), 4, 1, std::string("\0bcd", 4) },
        { "a zero beyond the size", std::string("abc\0", 4), 2, 1, std::string("a\0c\0", 4) },
        { "a size of 0", "abcd", 0, 0, "abcd" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string buffer = c.bytes;
        EXPECT_EQ(StrTerminate(buffer.data(), c.size), c.want);
        // std::string compares its whole length, so the bytes behind the zero are checked as well.
        EXPECT_EQ(buffer, c.wantBytes);
    }
}

TEST(StrHelpers, StrCompareOrdersBytesAsUnsigned)
{
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // The results are compared exactly, so callers get -1, 0 or 1 and not just a sign.
    const Case cases[] = {
        { "ab", "abc", -1 }, { "abc", "ab", 1 }, { "b", "a", 1 }, { "a", "b", -1 }, { "same", "same", 0 },
        { "", "", 0 }, { "", "a", -1 }, { "\xe4", "z", 1 },   // 0xE4 is above 'z' as an unsigned byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        EXPECT_EQ(StrCompare(c.a, c.b), c.want);
    }
}

TEST(StrHelpers, StrSlashesTurnsEveryBackslash)
{
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        { "C:\\VANTOREL\\VANTOREL.EXE", "C:/VANTOREL/VANTOREL.EXE" },
        { "\\\\two\\\\", "//two//" },
        { "no/change", "no/change" },
        { "", "" },
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // The return value is the argument itself, which lets calls be nested.
        EXPECT_EQ(StrSlashes(text.data()), text.data());
        EXPECT_EQ(text, c.want);
    }
}

TEST(StrHelpers, StrConcatAndStrDupPrintfMakeHeapStrings)
{
    struct Case {
        const char* first;
        const char* second;
        std::string want;
    };
    // A null argument counts as an empty string on either side.
    const Case cases[] = {
        { "C:\\VANTOREL\\", "VANTOREL.EXE", "C:\\VANTOREL\\VANTOREL.EXE" },
        { "", "b", "b" },
        { "a", "", "a" },
        { nullptr, "b", "b" },
        { "a", nullptr, "a" },
    };
    for (const Case& c : cases) {
        HeapString joined(StrConcat(c.first, c.second));
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined.get(), c.want);
    }

    HeapString formatted(StrDupPrintf("%s has %d people", "room", 12));
    ASSERT_NE(formatted, nullptr);
    EXPECT_STREQ(formatted.get(), "room has 12 people");
    std::string longText(400, 'x');
    HeapString cut(StrDupPrintf("%s", longText.c_str()));
    ASSERT_NE(cut, nullptr);
    // Longer output is cut, not refused, with one byte of STR_PRINTF_SIZE kept for the terminator.
    // The 400 characters must stay above that limit for this check to mean anything.
    EXPECT_EQ(std::string(cut.get()), std::string(STR_PRINTF_SIZE - 1, 'x'));
}

}
