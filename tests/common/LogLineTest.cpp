// LogLineTest.cpp: what standard output shows of a status-log line.
#include "LogLine.h"

#include <gtest/gtest.h>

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
        { "eight-bit control bytes", "\x9b", "\\x9b" },
        { "eight-bit letters and UTF-8 stay", "caf\xc3\xa9 \xe9", "caf\xc3\xa9 \xe9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LogEscapeText(c.text), c.want);
    }
}

TEST(LogLine, AWrittenLineIsTheEscapedTextAndOneLineFeed)
{
    testing::internal::CaptureStdout();
    LogWriteLine("Connection from \x1b]0;evil\x07");
    LogWriteLine("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection from \\x1b]0;evil\\x07\n\n");
}
