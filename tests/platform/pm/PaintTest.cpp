// PaintTest.cpp: update areas, WM_PAINT after everything else, painting into the frame's
// pixels at the window's place, children left alone, scrolling and size redraws.
#include "PmFixture.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The same red in two forms: the colour as WinFillRect takes it and the pixel as pmtest::pixelAt
// returns it. A change to one needs a change to the other.
constexpr LONG FILL_COLOR = CLR_RED;
constexpr ULONG RED = 0xff0000;

// Fills what WM_PAINT asks for; everything else as the Recorder does.
MRESULT EXPENTRY FillProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // RecorderProc does its own recording, so a message that goes this way must not be recorded
    // here as well.
    if (msg != WM_PAINT)
        return RecorderProc(hwnd, msg, mp1, mp2);
    // WM_PAINT does not reach RecorderProc, and without this line Paints would count nothing for
    // these windows.
    Record(hwnd, msg, mp1, mp2);
    RECTL update;
    // Stores the area to repaint in update and marks it as painted. Without this call the area
    // would stay invalid and WM_PAINT would keep coming.
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    WinFillRect(hps, &update, FILL_COLOR);
    WinEndPaint(hps);
    return nullptr;
}

}

// Adds two window classes to the thread set-up. They share FillProc and differ in CS_SIZEREDRAW,
// so a difference between their windows comes from that style.
struct Painting : PmThread {
    void SetUp() override
    {
        // Goes first because registering a class needs the anchor block it makes.
        PmThread::SetUp();
        WinRegisterClass(hab, "Fill", FillProc, 0, 0);
        WinRegisterClass(hab, "FillRedraw", FillProc, CS_SIZEREDRAW, 0);
    }
    HWND Fill(HWND parent, LONG x, LONG y, LONG cx, LONG cy, PCSZ cls = "Fill")
    {
        // The parent serves as owner too, and the id is 1 for whatever is made here.
        return WinCreateWindow(
            parent, cls, "", WS_VISIBLE, x, y, cx, cy, parent, HWND_TOP, 1, nullptr, nullptr);
    }
    int Paints(HWND hwnd) { return static_cast<int>(RecordedNumbers(hwnd, WM_PAINT, WM_PAINT).size()); }
};

// WM_USER is posted after both windows have become invalid and must still come out before their
// paints.
TEST_F(Painting, PaintComesAfterPostedMessagesAndParentsBeforeChildren)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND child = Fill(frame, 10, 10, 20, 20);
    WinPostMsg(frame, WM_USER, nullptr, nullptr);
    pmtest::runUntilIdle(hab);
    std::vector<Recorded> got = RecordedMessages();
    std::vector<std::pair<HWND, ULONG>> order;
    for (const Recorded& r : got) {
        // Messages from creation and showing are left out, so that the order can be compared as a
        // whole.
        if (r.msg == WM_PAINT || r.msg == WM_USER)
            order.push_back({ r.hwnd, r.msg });
    }
    EXPECT_EQ(order,
        (std::vector<std::pair<HWND, ULONG>> {
            { frame, WM_USER }, { frame, WM_PAINT }, { child, WM_PAINT } }));
    // Points are counted from the window's own corner, so these are two opposite corners of the 20
    // by 20 child. The frame's (9, 9) lies one pixel outside the child at (10, 10) and shows that
    // the fill did not spill over.
    EXPECT_EQ(pmtest::pixelAt(child, 0, 0), RED);
    EXPECT_EQ(pmtest::pixelAt(child, 19, 19), RED);
    EXPECT_NE(pmtest::pixelAt(frame, 9, 9), RED);
}

// A timer that is due again whenever it has fired keeps the queue from ever waiting; what
// each WM_PAINT drew still reaches the display before the next timer message comes out.
TEST_F(Painting, PaintsArePresentedWhileATimerIsAlwaysDue)
{
    constexpr ULONG TICK = 10;
    struct Ticker {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg != WM_TIMER)
                return FillProc(hwnd, msg, mp1, mp2);
            // Moves the clock on by a whole delay, so the timer is due again before this message
            // is done, and the invalidation asks for one more paint. The queue therefore has
            // something to give at each turn.
            pmtest::advanceClock(TICK);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return nullptr;
        }
    };
    WinRegisterClass(hab, "Ticker", Ticker::Proc, 0, 0);
    HWND frame = WinCreateWindow(
        HWND_DESKTOP, "Ticker", "", WS_VISIBLE, 0, 0, 50, 50, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(WinStartTimer(hab, frame, 1, TICK), 0u);
    // Makes the timer due for the first time; with a manual clock it would not come by itself.
    pmtest::advanceClock(TICK);
    unsigned paints = 0;
    int timers = 0;
    QMSG message;
    // Runs a loop of its own, bounded by twenty timers, because with the timer always due there is
    // no idle moment at which to stop.
    while (timers < 20 && WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) {
        if (message.msg == WM_TIMER) {
            ++timers;
            // A paint counted earlier was dispatched before the WinGetMsg that returned this
            // timer, so by now its drawing must have been presented.
            EXPECT_EQ(pmtest::presentedCount(frame), paints) << "before timer " << timers;
        }
        if (message.msg == WM_PAINT)
            ++paints;
        WinDispatchMsg(hab, &message);
    }
    EXPECT_EQ(timers, 20);
    // The twentieth timer's invalidation is still unpainted when the loop stops. Twenty paints are
    // the new window's first one and one after each of the first 19 timers.
    EXPECT_GE(paints, 20u);
    EXPECT_EQ(pmtest::pixelAt(frame, 25, 25), RED);
}

// Drawing outside WM_PAINT, here while handling a posted message, is presented once the
// queue runs dry under the test driver, as it is when a message loop waits.
TEST_F(Painting, RunningUntilIdlePresentsWhatWasDrawn)
{
    struct Drawer {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg != WM_USER)
                return FillProc(hwnd, msg, mp1, mp2);
            // WinGetPS allows drawing without an update area, so no WM_PAINT takes part in this.
            HPS hps = WinGetPS(hwnd);
            RECTL corner { 0, 0, 5, 5 };
            WinFillRect(hps, &corner, CLR_BLUE);
            WinReleasePS(hps);
            return nullptr;
        }
    };
    WinRegisterClass(hab, "Drawer", Drawer::Proc, 0, 0);
    HWND frame = WinCreateWindow(
        HWND_DESKTOP, "Drawer", "", WS_VISIBLE, 0, 0, 50, 50, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    pmtest::runUntilIdle(hab);
    // The test does not fix how often the first paint is presented, so the later checks count from
    // this number.
    unsigned painted = pmtest::presentedCount(frame);
    EXPECT_GE(painted, 1u);
    WinPostMsg(frame, WM_USER, nullptr, nullptr);
    // The result is the number of messages handled, here the one WM_USER.
    EXPECT_EQ(pmtest::runUntilIdle(hab), 1);
    EXPECT_EQ(pmtest::presentedCount(frame), painted + 1);
    EXPECT_EQ(pmtest::runUntilIdle(hab), 0);
    EXPECT_EQ(pmtest::presentedCount(frame), painted + 1);   // nothing new drawn: nothing shown
    EXPECT_EQ(pmtest::pixelAt(frame, 2, 2), 0x0000ffu);
}

// The child covers 10 to 30 and so lies wholly within the invalidated 0 to 50. Whether it is
// painted depends on the flag alone.
TEST_F(Painting, InvalidationWithOrWithoutChildren)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND child = Fill(frame, 10, 10, 20, 20);
    pmtest::runUntilIdle(hab);
    struct Case {
        const char* why;
        BOOL children;
        int wantFramePaints;
        int wantChildPaints;
    };
    for (const Case& c :
        { Case { "the window alone", FALSE, 1, 0 }, Case { "with its children", TRUE, 1, 1 } }) {
        SCOPED_TRACE(c.why);
        // Makes the counts below belong to this case and not to the one before.
        ClearRecorded();
        RECTL part { 0, 0, 50, 50 };
        ASSERT_TRUE(WinInvalidateRect(frame, &part, c.children));
        RECTL update;
        EXPECT_TRUE(WinQueryUpdateRect(frame, &update));
        // The update area ends at 50, where the given part ends, and not at the frame's width of
        // 100.
        EXPECT_EQ(update.xRight, 50);
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(Paints(frame), c.wantFramePaints);
        EXPECT_EQ(Paints(child), c.wantChildPaints);
        // The frame is a Recorder that hands WM_PAINT on to WinDefWindowProc, and that has to use
        // up the area as well.
        EXPECT_FALSE(WinQueryUpdateRect(frame, &update));
    }
    // Hidden windows are not painted; shown again, they are.
    WinShowWindow(child, FALSE);
    ClearRecorded();
    // Invalidated while hidden: no paint may come now, and one must come once it is shown.
    WinInvalidateRect(child, nullptr, FALSE);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Paints(child), 0);
    WinShowWindow(child, TRUE);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Paints(child), 1);
}

TEST_F(Painting, AParentsDrawingLeavesItsChildrenAlone)
{
    HWND frame = Fill(HWND_DESKTOP, 0, 0, 60, 60);
    HWND child = MakeChild(frame, 1, 10, 10, 20, 20);   // a Recorder: paints nothing itself
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(frame, 5, 5), RED);
    // The child's (5, 5) is the frame's (15, 15), inside the area the frame filled. It is not red
    // because the parent's drawing is clipped around its child.
    EXPECT_NE(pmtest::pixelAt(child, 5, 5), RED);
    HPS hps = WinGetPS(child);
    RECTL all { 0, 0, 100, 100 };   // larger than the child: clipped to it
    WinFillRect(hps, &all, CLR_BLUE);
    WinReleasePS(hps);
    EXPECT_EQ(pmtest::pixelAt(child, 19, 19), 0x0000ffu);
    // This is (25, 25) counted from the child, a point the 100 by 100 blue fill would have reached
    // without clipping.
    EXPECT_EQ(pmtest::pixelAt(frame, 35, 35), RED);
}

TEST_F(Painting, ScrollingMovesPixelsAndInvalidatesWhatItUncovers)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND pane = MakeChild(frame, 1, 0, 0, 40, 10);
    // Lets the first paint finish before the mark is drawn and leaves the pane with no update
    // area, so the one found later comes from the scroll.
    pmtest::runUntilIdle(hab);
    HPS hps = WinGetPS(pane);
    RECTL mark { 10, 0, 11, 10 };   // one red column at x = 10
    WinFillRect(hps, &mark, FILL_COLOR);
    WinReleasePS(hps);

    RECTL uncovered;
    // The pane is 40 wide and moves 4 to the left, so the mark goes from x = 10 to x = 6 and the
    // strip from 36 to 40 is uncovered. RGN_RECT says that the uncovered region is a single
    // rectangle.
    EXPECT_EQ(
        WinScrollWindow(pane, -4, 0, nullptr, nullptr, NULLHANDLE, &uncovered, SW_INVALIDATERGN), RGN_RECT);
    EXPECT_EQ(pmtest::pixelAt(pane, 6, 5), RED);
    EXPECT_NE(pmtest::pixelAt(pane, 10, 5), RED);
    EXPECT_EQ((std::vector<LONG> { uncovered.xLeft, uncovered.yBottom, uncovered.xRight, uncovered.yTop }),
        (std::vector<LONG> { 36, 0, 40, 10 }));
    RECTL update;
    // SW_INVALIDATERGN has also added the strip to the pane's update area.
    ASSERT_TRUE(WinQueryUpdateRect(pane, &update));
    EXPECT_EQ(update.xLeft, 36);

    // Without SW_INVALIDATERGN the caller paints the strip itself.
    pmtest::runUntilIdle(hab);
    WinScrollWindow(pane, -4, 0, nullptr, nullptr, NULLHANDLE, nullptr, 0);
    EXPECT_FALSE(WinQueryUpdateRect(pane, &update));
}

TEST_F(Painting, ResizingRedrawsAllOnlyForSizeRedrawClasses)
{
    HWND frame = MakeFrame(0, 0, 200, 200);
    HWND plain = Fill(frame, 0, 0, 20, 20);
    HWND redraw = Fill(frame, 100, 0, 20, 20, "FillRedraw");
    pmtest::runUntilIdle(hab);
    // SWP_SIZE alone makes the zero position count for nothing, so the second window stays at x =
    // 100. The update areas are read before any message is handled, because painting would empty
    // them.
    for (HWND hwnd : { plain, redraw })
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 30, 20, SWP_SIZE);
    RECTL update;
    ASSERT_TRUE(WinQueryUpdateRect(plain, &update));
    // Growing from 20 to 30 leaves the old pixels in place, and just the new strip from 20 to 30
    // needs paint. The class with CS_SIZEREDRAW has to redraw from 0.
    EXPECT_EQ((std::vector<LONG> { update.xLeft, update.xRight }), (std::vector<LONG> { 20, 30 }));
    ASSERT_TRUE(WinQueryUpdateRect(redraw, &update));
    EXPECT_EQ((std::vector<LONG> { update.xLeft, update.xRight }), (std::vector<LONG> { 0, 30 }));
}

TEST_F(Painting, UpdatingSwitchedOffDrawsNothingUntilSwitchedOn)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND pane = Fill(frame, 0, 0, 10, 10);
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    ASSERT_TRUE(WinEnableWindowUpdate(pane, FALSE));
    // This request must be kept while updating is off: nothing is painted yet, and switching on
    // again gives one paint.
    WinInvalidateRect(pane, nullptr, FALSE);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Paints(pane), 0);
    ASSERT_TRUE(WinEnableWindowUpdate(pane, TRUE));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Paints(pane), 1);
}

TEST_F(Painting, ASnapshotIsAPngOfWhatTheWindowShows)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND pane = Fill(frame, 10, 10, 33, 17);
    pmtest::runUntilIdle(hab);
    char path[] = "/tmp/pmsnapshotXXXXXX";
    // mkstemp fills in the X's and creates the file. This descriptor stays at offset 0 while
    // snapshot writes through the path, so the read gets the file's first bytes.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pmtest::snapshot(pane, path));
    // Just enough of a PNG to reach its size: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, then width at 16 and height at 20.
    unsigned char header[24] = {};
    ASSERT_EQ(read(fd, header, sizeof header), ssize_t(sizeof header));
    close(fd);
    unlink(path);
    EXPECT_EQ(std::memcmp(header, "\x89PNG\r\n\x1a\n", 8), 0);
    // PNG numbers have their highest byte first: the bytes 0, 0, 0, 33 give 33.
    auto be32 = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(be32(16), 33);   // IHDR width and height: the pane's, not the frame's
    EXPECT_EQ(be32(20), 17);
    WinShowWindow(pane, FALSE);
    // A hidden window shows nothing, so there is no picture to take.
    EXPECT_FALSE(pmtest::snapshot(pane, path));
}
