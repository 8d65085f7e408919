// MleTest.cpp: lines, import and export through the transfer buffer, selection and typing.
#include "ControlsFixture.h"

#include <cstring>

namespace {

// Checks how a multi-line entry field counts lines, moves text through the transfer buffer, and
// handles selection, typing and word wrap. Import and Export wrap the sequence such a transfer
// needs: name the buffer with MLM_SETIMPORTEXPORT, then send the transfer message. The line format
// belongs to the control, so the CR LF setting made by Import also holds for a later Export until
// it is changed.
std::string Export(HWND mle, LONG from, ULONG count, ULONG bufferSize)
{
    // One byte more than the control is told about serves as a sentinel: if it is no longer '#',
    // the export wrote too far. It also keeps data() usable when the size is 0.
    std::vector<char> buffer(bufferSize + 1, '#');
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(bufferSize));
    IPT point = from;
    ULONG left = count;
    ULONG written = LONGFROMMR(WinSendMsg(mle, MLM_EXPORT, MPFROMP(&point), MPFROMP(&left)));
    EXPECT_EQ(buffer[bufferSize], '#') << "nothing past the buffer";
    // The reply gives the length, so the text needs no terminating zero.
    return std::string(buffer.data(), written);
}

// The text is taken by value because the control is given a writable pointer into it. The buffer
// stays alive just for this call.
void Import(HWND mle, IPT at, std::string text)
{
    WinSendMsg(mle, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT), MPVOID);
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(text.size()));
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(text.size()));
}

}

TEST_F(ControlTest, MleCountsLinesAndTheirLengths)
{
    HWND mle = Make(WC_MLE, 10, "", MLS_BORDER | MLS_VSCROLL, 10, 10, 200, 100);
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYLINECOUNT)), 1u) << "an empty MLE has one empty line";
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYLINELENGTH, MPFROMLONG(0))), 0u);
    Import(mle, 0, "first\r\nsecond line\r\n\r\nlast");
    struct Case {
        LONG line;
        LONG wantStart;
        LONG wantLength;
    };
    // Each start is the previous start plus its length plus one for the break: 0 + 5 + 1 = 6, 6 +
    // 11 + 1 = 18, 18 + 0 + 1 = 19.
    const Case cases[] = { { 0, 0, 5 }, { 1, 6, 11 }, { 2, 18, 0 }, { 3, 19, 4 } };
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYLINECOUNT)), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LONG start = static_cast<LONG>(LONGFROMMR(Send(mle, MLM_CHARFROMLINE, MPFROMLONG(c.line))));
        EXPECT_EQ(start, c.wantStart);
        // The length is asked for by a character position, not by a line number.
        EXPECT_EQ(
            static_cast<LONG>(LONGFROMMR(Send(mle, MLM_QUERYLINELENGTH, MPFROMLONG(start)))), c.wantLength);
    }
    EXPECT_EQ(static_cast<LONG>(LONGFROMMR(Send(mle, MLM_CHARFROMLINE, MPFROMLONG(4)))), -1);
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYTEXTLENGTH)), 23u) << "a break counts one";
    // The three breaks take two characters each in the CR LF format, so 23 becomes 26.
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(100))), 26u);
}

TEST_F(ControlTest, MleImportGoesInAtThePointAndExportFitsTheBuffer)
{
    HWND mle = Make(WC_MLE, 10, "", 0, 10, 10, 200, 100);
    Import(mle, 0, "old");
    Import(mle, 0, "new\r\n");
    EXPECT_EQ(pmtest::windowText(mle), "new\nold");
    struct Case {
        const char* why;
        LONG from;
        ULONG count, bufferSize;
        std::string want;
    };
    // In the third row "new" and CR LF need 5 bytes but 4 are there, so the break is left out
    // whole, not split. Point 4 is the 'o' of "old", since the break before it counts one.
    const Case cases[] = {
        { "all of it, the break as CR LF", 0, 100, 100, "new\r\nold" },
        { "one line's characters", 0, 3, 3, "new" },
        { "a break that does not fit stays out", 0, 4, 4, "new" },
        { "from the second line", 4, 3, 10, "old" },
        { "an empty buffer", 0, 5, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Export(mle, c.from, c.count, c.bufferSize), c.want);
    }
    Send(mle, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
    EXPECT_EQ(Export(mle, 0, 100, 100), "new\nold");
}

TEST_F(ControlTest, MleSelectionTypingAndEnter)
{
    HWND mle = Make(WC_MLE, 10, "", MLS_BORDER, 10, 10, 200, 100);
    WinSetWindowText(mle, "abc");
    LONG length = static_cast<LONG>(LONGFROMMR(Send(mle, MLM_QUERYTEXTLENGTH)));
    // With the whole text selected, the first key typed replaces "abc".
    EXPECT_TRUE(Send(mle, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(length)));
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL))), 3u);
    WinSetFocus(HWND_DESKTOP, mle);
    PressKey(0, 'x');
    PressKey(VK_NEWLINE);
    PressKey(0, 'y');
    // Up leaves the line with y, End goes behind the x, and so z lands on the first line.
    PressKey(VK_UP);
    PressKey(VK_END);
    PressKey(0, 'z');
    EXPECT_EQ(pmtest::windowText(mle), "xz\ny");
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYLINECOUNT)), 2u);
}

TEST_F(ControlTest, MleWithWordWrapCountsTheLinesAsShown)
{
    HWND mle = Make(WC_MLE, 10, "", MLS_WORDWRAP, 10, 10, 100, 100);
    // The run of 60 letters has no space to break at, so it has to be cut inside the word.
    std::string text = "alpha beta gamma delta epsilon zeta\n" + std::string(60, 'x');
    WinSetWindowText(mle, text.c_str());
    LONG count = static_cast<LONG>(LONGFROMMR(Send(mle, MLM_QUERYLINECOUNT)));
    ASSERT_GT(count, 3);
    std::string rebuilt;
    for (LONG line = 0; line < count; ++line) {
        SCOPED_TRACE(line);
        LONG start = static_cast<LONG>(LONGFROMMR(Send(mle, MLM_CHARFROMLINE, MPFROMLONG(line))));
        LONG length = static_cast<LONG>(LONGFROMMR(Send(mle, MLM_QUERYLINELENGTH, MPFROMLONG(start))));
        ASSERT_GT(length, 0);
        std::string shown = text.substr(start, length);
        if (start > 0 && text[start - 1] != '\n' && shown[0] != 'x') {
            EXPECT_EQ(text[start - 1], ' ') << "a word is cut only when it fills a line alone";
        }
        // A wrapped line starts right where the rebuilt text ends. After a real break the start is
        // one further, because the break is in no line's length: the first text line ends at 35
        // and the x's start at 36.
        if (static_cast<size_t>(start) == rebuilt.size() + 1)
            rebuilt += '\n';
        rebuilt += shown;
        EXPECT_EQ(static_cast<LONG>(LONGFROMMR(Send(mle, MLM_LINEFROMCHAR, MPFROMLONG(start)))), line);
    }
    EXPECT_EQ(rebuilt, text) << "the lines hold the whole text, in order";
}
