// ScrollBarTest.cpp: range and position, and what the arrows, the shaft and a thumb drag tell
// the owner.
#include "ControlsFixture.h"

namespace {

// Checks that a scroll bar keeps its position in range and reports arrows, shaft and thumb to its
// owner. Scrolls reduces the recorded notes to command and position pairs for one message,
// WM_VSCROLL or WM_HSCROLL, so that a whole exchange can be compared as a list. The bar asks but
// does not move itself: its own position changes when it is sent a new one.
struct Scroll {
    USHORT command;
    SHORT position;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};

std::vector<Scroll> Scrolls(const std::vector<Note>& notes, ULONG msg)
{
    std::vector<Scroll> scrolls;
    // The second parameter holds the position in its low word and the command in its high word.
    // The cast brings back the sign of a negative position.
    for (const Note& n : notes)
        if (n.msg == msg)
            scrolls.push_back({ HIUSHORT(n.mp2), static_cast<SHORT>(LOUSHORT(n.mp2)) });
    return scrolls;
}

[[maybe_unused]] void PrintTo(const Scroll& s, std::ostream* os)
{
    *os << "{" << s.command << ", " << s.position << "}";
}

}

TEST_F(ControlTest, PositionStaysInTheRange)
{
    HWND bar = Make(WC_SCROLLBAR, 9, "", SBS_VERT, 10, 10, 16, 120);
    struct Case {
        const char* why;
        SHORT position, first, last;
        SHORT setPos;
        SHORT want;
    };
    // A position outside the range is moved to the nearer end: 30 becomes 10 and -4 becomes 2.
    // With a range of 0 to -1 there is no valid position, and the first value wins.
    const Case cases[] = {
        { "inside", 5, 0, 10, 7, 7 },
        { "above the last", 5, 0, 10, 30, 10 },
        { "below the first", 5, 2, 10, -4, 2 },
        { "an empty range (0 to -1) keeps the first", 3, 0, -1, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Send(bar, SBM_SETSCROLLBAR, MPFROMSHORT(c.position), MPFROM2SHORT(c.first, c.last));
        // The reply is an unsigned word, so a last value of -1 has to be compared as 65535.
        EXPECT_EQ(SHORT2FROMMR(Send(bar, SBM_QUERYRANGE)), static_cast<USHORT>(c.last));
        Send(bar, SBM_SETPOS, MPFROMSHORT(c.setPos));
        EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(Send(bar, SBM_QUERYPOS))), c.want);
    }
}

TEST_F(ControlTest, ArrowsAndShaftAskForLinesAndPages)
{
    HWND bar = Make(WC_SCROLLBAR, 9, "", SBS_VERT, 10, 10, 16, 120);
    Send(bar, SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, 100));
    Send(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(10, 110));
    Notes();
    Click(bar, 1, 8, 118);   // the up arrow
    Click(bar, 1, 8, 2);     // the down arrow
    Click(bar, 1, 8, 40);    // the shaft below the thumb
    // Every position is 0 because nobody answers the requests by moving the bar. Each click ends
    // with its own SB_ENDSCROLL.
    std::vector<Scroll> want { { SB_LINEUP, 0 }, { SB_ENDSCROLL, 0 }, { SB_LINEDOWN, 0 }, { SB_ENDSCROLL, 0 },
        { SB_PAGEDOWN, 0 }, { SB_ENDSCROLL, 0 } };
    EXPECT_EQ(Scrolls(Notes(), WM_VSCROLL), want);
}

TEST_F(ControlTest, HeldArrowRepeats)
{
    HWND bar = Make(WC_SCROLLBAR, 9, "", SBS_HORZ, 10, 10, 120, 16);
    Send(bar, SBM_SETSCROLLBAR, MPFROMSHORT(50), MPFROM2SHORT(0, 100));
    Notes();
    PressButton(bar, 1, 118, 8);   // the right arrow
    for (int i = 0; i < 5; ++i) {
        // The test's clock moves only when told to, so five steps of 100 ms stand for holding the
        // button half a second.
        pmtest::advanceClock(100);
        pmtest::runUntilIdle(hab);
    }
    ReleaseButton(bar, 1, 118, 8);
    std::vector<Scroll> scrolls = Scrolls(Notes(), WM_HSCROLL);
    ASSERT_GE(scrolls.size(), 4u);
    EXPECT_EQ(scrolls.front(), (Scroll { SB_LINERIGHT, 50 }));
    EXPECT_EQ(scrolls[2], (Scroll { SB_LINERIGHT, 50 }));
    EXPECT_EQ(scrolls.back(), (Scroll { SB_ENDSCROLL, 50 }));
}

TEST_F(ControlTest, ThumbDragTracksPositionsThenSettles)
{
    HWND bar = Make(WC_SCROLLBAR, 9, "", SBS_VERT, 10, 10, 16, 136);
    Send(bar, SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, 100));
    Send(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(4, 104));
    Notes();
    // Arrows take 16 pixels at each end; the thumb starts right under the top arrow.
    PressButton(bar, 1, 8, 136 - 16 - 3);
    // A smaller y is further down, so the position grows. The pointer has gone from 117 to 80,
    // which is 37 of the shaft's 104 pixels, well within the loose bounds of 20 and 60.
    MovePointer(bar, 8, 80);
    MovePointer(bar, 8, 50);
    // This point is beyond the end of the shaft, over the lower arrow, so the position stops at
    // the last value, 100.
    MovePointer(bar, 8, 0);
    ReleaseButton(bar, 1, 8, 0);
    std::vector<Scroll> scrolls = Scrolls(Notes(), WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 5u);
    EXPECT_EQ(scrolls[0].command, SB_SLIDERTRACK);
    EXPECT_GT(scrolls[0].position, 20);
    EXPECT_LT(scrolls[0].position, 60);
    EXPECT_EQ(scrolls[1].command, SB_SLIDERTRACK);
    EXPECT_GT(scrolls[1].position, scrolls[0].position);
    EXPECT_EQ(scrolls[2], (Scroll { SB_SLIDERTRACK, 100 }));
    EXPECT_EQ(scrolls[3], (Scroll { SB_SLIDERPOSITION, 100 }));
    EXPECT_EQ(scrolls[4], (Scroll { SB_ENDSCROLL, 0 })) << "the owner moves the bar, not the drag";
}
