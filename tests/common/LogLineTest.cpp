// LogLineTest.cpp: what standard output shows of a status-log line.
#include "LogLine.h"

#include <gtest/gtest.h>

// Control bytes become a backslash, x and two lower-case hex digits, except the line feed, which
// becomes \n. Bytes from 0x80 up are read as code page 850 and written as UTF-8, so 0x82 gives the
// two bytes C3 A9.
TEST(LogLine, BytesThatCouldDriveATerminalAreEscaped)
{
    struct Case {
        const char* why;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        { "plain text stays", "Received call from ann", "Received call from ann" },
        { "a line feed cannot start a line", "two\nlines", "two\\nlines" },
        { "a terminal command is shown, not run", "\x1b[2J", "\\x1b[2J" },
        { "carriage return, tab and delete", "\r\t\x7f", "\\x0d\\x09\\x7f" },
        { "a backslash is doubled so escapes stay unambiguous", "C:\\VANTOREL\\n", "C:\\\\VANTOREL\\\\n" },
        { "code page 850 letters become UTF-8", "Jos\x82 Fran\x87ois", "Jos\xc3\xa9 Fran\xc3\xa7ois" },
        { "what would be C1 controls are letters", "\x9b\x9f", "\xc3\xb8\xc6\x92" },
        { "box characters take three bytes", "\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97" },
        { "the last byte", "\xff", "\xc2\xa0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LogEscapeText(c.text), c.want);
    }
}

// The escape and bell bytes come out as visible text. The empty line still writes its line feed,
// which is why the captured output ends in two.
TEST(LogLine, AWrittenLineIsTheEscapedTextAndOneLineFeed)
{
    testing::internal::CaptureStdout();
    LogWriteLine("Connection from \x1b]0;evil\x07");
    LogWriteLine("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection from \\x1b]0;evil\\x07\n\n");
}
