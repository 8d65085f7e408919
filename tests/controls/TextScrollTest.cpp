// TextScrollTest.cpp: the ticker on the manual clock, one 50 ms tick at a time: its steps read
// back as pixels, the queue, the recall texts every five minutes, the context menu, clearing
// and closing. A subclass records every text the control queues for itself.
#include "ControlsFixture.h"
#include "vlctrls.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG W = 120;
constexpr LONG H = 20;
constexpr ULONG WHITE = 0xFFFFFF;
constexpr ULONG BLACK = 0x000000;
constexpr ULONG GREY = 0xCECECE;
constexpr ULONG RED = 0xFF0000;

struct Queued {
    ULONG time;
    std::string text;
    friend bool operator==(const Queued&, const Queued&) = default;
};
void PrintTo(const Queued& q, std::ostream* os) { *os << "{" << q.time << ", \"" << q.text << "\"}"; }

// Global because a window procedure has no place for a test's own data, so SetUp has to empty it
// for each test.
std::vector<Queued> queued;
PFNWP tickerProc = nullptr;

MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Texts added by the tests pass through here too, so they stand in the record beside those the
    // control queues. The text is copied, since the pointer need not stay valid after the message.
    // A null text is passed on but not recorded.
    if (msg == TSM_ADDTEXT && mp1)
        queued.push_back({ WinGetCurrentTime(NULLHANDLE), static_cast<PCSZ>(PVOIDFROMMP(mp1)) });
    return tickerProc(hwnd, msg, mp1, mp2);
}

struct TextScrollTest : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(TextScrollRegister(hab));
        ticker = MakeTicker(owner);
        queued.clear();
    }
    HWND MakeTicker(HWND parent)
    {
        HWND hwnd = WinCreateWindow(
            parent, "TEXTSCROLLCLASS", "", WS_VISIBLE, 10, 10, W, H, owner, HWND_TOP, 50, nullptr, nullptr);
        EXPECT_NE(hwnd, NULLHANDLE);
        // Tickers share one saved procedure. That works for several at once because they are of
        // the same class, so each subclassing returns the same one.
        tickerProc = WinSubclassWindow(hwnd, RecordingProc);
        pmtest::runUntilIdle(hab);
        return hwnd;
    }
    void Tick(int count = 1)
    {
        // The queue is run dry after every 50 ms. Timer messages do not pile up, so one large jump
        // of the clock would not give the same number of steps.
        for (int i = 0; i < count; ++i) {
            pmtest::advanceClock(50);
            pmtest::runUntilIdle(hab);
        }
    }
    void Add(PCSZ text) { Send(ticker, TSM_ADDTEXT, MPFROMP(const_cast<PSZ>(text))); }
    void AddRecall(PCSZ text) { Send(ticker, TSM_ADDRECALL, MPFROMP(const_cast<PSZ>(text))); }
    std::vector<ULONG> Pixels()
    {
        std::vector<ULONG> pixels;
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x)
                pixels.push_back(pmtest::pixelAt(ticker, x, y));
        return pixels;
    }
    // Paints the whole control red behind its back, so what a step paints shows as not red.
    void PaintRed()
    {
        HPS hps = WinGetPS(ticker);
        // Makes the presentation space take RGB values, since RED is one and not a colour index.
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        RECTL all { 0, 0, W, H };
        WinFillRect(hps, &all, RED);
        WinReleasePS(hps);
    }
    // The advance of the text in the ticker's current font, measured as the width of its box. The
    // step counts are worked out from it, so they hold for whatever font is in use.
    LONG TextWidth(PCSZ text)
    {
        HPS hps = WinGetPS(ticker);
        POINTL box[TXTBOX_COUNT] {};
        GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(text)), const_cast<PCH>(text), TXTBOX_COUNT, box);
        WinReleasePS(hps);
        return box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x;
    }
    bool IsBlank()
    {
        // White inside and grey around it: 118 * 18 = 2124 and 2 * 140 - 4 = 276 make 2400, which
        // is 120 * 20. Every pixel is accounted for, so no ink can hide.
        return InkOf(ticker, WHITE).count == (W - 2) * (H - 2)
            && InkOf(ticker, GREY).count == 2 * (W + H) - 4;
    }
    HWND ticker = NULLHANDLE;
};

}

TEST_F(TextScrollTest, AnIdleControlIsWhiteInAGreyFrameAndRecallTextsAreNotQueued)
{
    AddRecall("kept for later");
    Tick(20);
    EXPECT_TRUE(IsBlank());
    EXPECT_EQ(pmtest::pixelAt(ticker, 0, 0), GREY);
    EXPECT_EQ(pmtest::pixelAt(ticker, W - 1, H - 1), GREY);
    EXPECT_TRUE(queued.empty());
}

TEST_F(TextScrollTest, EachStepMovesTheTextFourPixelsAndPaintsOnlyTheRightStripAndLeftEdge)
{
    Add("Hello");
    pmtest::runUntilIdle(hab);
    LONG previousLeft = -1;
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        PaintRed();
        Tick();
        Ink red = InkOf(ticker, RED);
        // Columns 115 to 119 are painted at the right and column 0 at the left, which leaves 114
        // columns of red, 1 to 114. Those four new columns plus one also cover the old right edge,
        // which the move carried from 119 to 115.
        EXPECT_EQ(red.count, (W - 6) * H) << "5 columns at the right and the left edge are painted";
        EXPECT_EQ(red.left, 1);
        EXPECT_EQ(red.right, W - 6);
        for (LONG y = 0; y < H; ++y) {
            EXPECT_EQ(pmtest::pixelAt(ticker, 0, y), GREY);
            EXPECT_EQ(pmtest::pixelAt(ticker, W - 1, y), GREY);
        }

        // What the steps left on the screen is what a full paint at this offset shows.
        WinInvalidateRect(ticker, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
        std::vector<ULONG> stepped = Pixels();
        Ink ink = InkOf(ticker, BLACK);
        ASSERT_GT(ink.count, 0);
        // After the first step the text starts at 116, after the second at 112. The ink can begin
        // a little further right because a letter may have a blank margin.
        EXPECT_GE(ink.left, W - 4 * step);
        // The first step has nothing to compare with, and at column 1 the ink is cut off by the
        // frame, so its left edge would no longer move by 4.
        if (previousLeft >= 0 && ink.left > 1) {
            EXPECT_EQ(ink.left, previousLeft - 4);
        }
        previousLeft = ink.left;
        // A second full paint over red must give the same pixels: painting covers the whole
        // control and does not itself move the text on.
        PaintRed();
        WinInvalidateRect(ticker, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(Pixels(), stepped);
    }
}

TEST_F(TextScrollTest, ATextMakesWidthsOverFourPlusOneStepsAndTheNextStartsOnlyThen)
{
    bool exactFit = false;   // one text whose W + w is a multiple of 4, where > and >= differ
    for (PCSZ text : { "Hello", "Hello!", "Hi", "Hi there", "Wide text" }) {
        SCOPED_TRACE(text);
        // Removes what the last round left, its "H" above all, so that each text starts from an
        // empty queue.
        Send(ticker, TSM_CLEAR);
        Add(text);
        Add("H");
        LONG width = TextWidth(text);
        exactFit = exactFit || (W + width) % 4 == 0;
        // The text has to travel more than W + w pixels. With a width of 32 that is 152, and 38
        // steps only reach it, so 39 are needed; with 30 it is 150, and 38 steps make 152.
        LONG steps = (W + width) / 4 + 1;
        // Tick by tick: where the black ink is. The first text moves out; the second shows at
        // the right edge at its first step, which follows the tick that dropped the first.
        int secondSeenAt = 0;
        bool firstGone = false;
        // Ends as soon as the second text is seen. The ten extra ticks let a late one be reported
        // with its tick instead of as missing.
        for (int tick = 1; tick <= steps + 10 && !secondSeenAt; ++tick) {
            Tick();
            Ink ink = InkOf(ticker, BLACK);
            if (ink.count == 0)
                firstGone = true;
            else if (firstGone)
                secondSeenAt = tick;
        }
        ASSERT_TRUE(firstGone);
        EXPECT_EQ(secondSeenAt, steps + 2);
        // At its first step the second text can only show in the last four columns, so it did not
        // start while the first was still moving.
        EXPECT_GE(InkOf(ticker, BLACK).left, W - 4);
    }
    // The widths depend on the font, so this makes sure that the boundary case was really among
    // the texts.
    EXPECT_TRUE(exactFit);
}

TEST_F(TextScrollTest, RecallTextsAreQueuedEveryFiveMinutesInTurn)
{
    for (PCSZ text : { "first", "second", "third" })
        AddRecall(text);
    ULONG start = WinGetCurrentTime(hab);
    // 24000 ticks of 50 ms make 1200000 ms, and one more lets the text queued at the very end come
    // into view.
    Tick(20 * 60 * 20 + 1);   // 20 minutes
    std::vector<Queued> want {
        { start + 300000, "first" },
        { start + 600000, "second" },
        { start + 900000, "third" },
        { start + 1200000, "first" },
    };
    // Comparing the whole record also rules out a text at the start or a second one in between.
    // The fourth entry shows the turn going back to the first.
    EXPECT_EQ(queued, want);
    EXPECT_FALSE(IsBlank()) << "the last one scrolls";
}

TEST_F(TextScrollTest, TheContextMenuOffersTheRecallTextsAndQueuesTheOneChosen)
{
    for (PCSZ text : { "first", "second", "third" })
        AddRecall(text);
    // This goes into the record as entry 0, so the text chosen from the menu is expected at entry
    // 1.
    Add("already queued");
    Tick(3);
    // Gives the focus a known place, so that its leaving the owner shows the menu is up and its
    // return shows it is down.
    WinSetFocus(HWND_DESKTOP, owner);
    Click(ticker, 2, 60, 10);
    HWND popup = pmtest::findWindow(ticker, 1000);
    ASSERT_NE(popup, NULLHANDLE);
    // Two windows are in play: popup, found by its id 1000, answers the menu queries, while the
    // window that has the focus is the one to be clicked.
    HWND shown = WinQueryFocus(HWND_DESKTOP);
    ASSERT_NE(shown, owner) << "the menu is up";
    EXPECT_EQ(LONGFROMMR(Send(popup, MM_QUERYITEMCOUNT)), 3u);
    // The item ids are the positions in the recall list, starting at 0.
    for (USHORT id = 0; id < 3; ++id) {
        char text[32] {};
        Send(popup, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
        EXPECT_STREQ(text, id == 0 ? "first" : id == 1 ? "second" : "third");
    }
    char font[32] {};
    ULONG found = 0;
    // 7 is the six characters of the name plus the closing zero. QPF_NOINHERIT makes sure the font
    // is set on the menu itself and not taken from a window above it.
    EXPECT_EQ(WinQueryPresParam(popup, PP_FONTNAMESIZE, 0, &found, sizeof font, font, QPF_NOINHERIT), 7u);
    EXPECT_STREQ(font, "8.Helv");

    PaintRed();
    Tick();
    EXPECT_EQ(InkOf(ticker, RED).count, 0) << "while the menu is up every step paints all of the control";

    RECTL item {};
    // Asks for the rectangle of item 2, the third text, and clicks its middle, so the test does
    // not depend on the font's height.
    ASSERT_TRUE(Send(popup, MM_QUERYITEMRECT, MPFROM2SHORT(2, FALSE), MPFROMP(&item)));
    Click(shown, 1, (item.xLeft + item.xRight) / 2, (item.yBottom + item.yTop) / 2);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].text, "third");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner) << "the menu is down";
    PaintRed();
    Tick();
    EXPECT_EQ(InkOf(ticker, RED).count, (W - 6) * H) << "steps move pixels again";

    Click(ticker, 2, 60, 10);
    HWND second = pmtest::findWindow(ticker, 1000);
    EXPECT_NE(second, popup);
    EXPECT_FALSE(WinIsWindow(hab, popup)) << "a new menu replaces the last";
    PressKey(VK_ESC);
    EXPECT_EQ(queued.size(), 2u) << "nothing chosen";
}

TEST_F(TextScrollTest, DestroyingTheControlWhileItsMenuIsUpTakesTheMenuDown)
{
    AddRecall("first");
    Add("scrolling");
    Tick(2);
    Click(ticker, 2, 60, 10);
    HWND popup = pmtest::findWindow(ticker, 1000);
    HWND shown = WinQueryFocus(HWND_DESKTOP);
    ASSERT_NE(popup, NULLHANDLE);
    ASSERT_TRUE(WinDestroyWindow(ticker));
    EXPECT_FALSE(WinIsWindow(hab, popup));
    EXPECT_FALSE(WinIsWindow(hab, shown));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    // The clock runs on after the window is gone, so a timer left behind would show up here.
    Tick(5);
}

TEST_F(TextScrollTest, ClearStopsTheTextAtOnceAndForgetsEveryList)
{
    AddRecall("recalled");
    Add("one");
    Add("two");
    Tick(10);
    ASSERT_FALSE(IsBlank());
    Send(ticker, TSM_CLEAR);
    pmtest::runUntilIdle(hab);
    EXPECT_TRUE(IsBlank());
    // The two texts added above were recorded as well and must not count as coming back.
    queued.clear();
    // 6000 ticks are 300000 ms, a full recall interval, so a recall text that survived the clear
    // would have been queued by now.
    Tick(5 * 60 * 20);
    EXPECT_TRUE(IsBlank()) << "no queued text and no recall text comes back";
    EXPECT_TRUE(queued.empty());
    Click(ticker, 2, 60, 10);
    HWND popup = pmtest::findWindow(ticker, 1000);
    ASSERT_NE(popup, NULLHANDLE);
    EXPECT_EQ(LONGFROMMR(Send(popup, MM_QUERYITEMCOUNT)), 0u) << "no recall text to offer";
    PressKey(VK_ESC);
    Add("again");
    Tick(10);
    EXPECT_FALSE(IsBlank());
}

TEST_F(TextScrollTest, TextsThatAreNotThereAreDroppedAndCommandsOutsideTheListIgnored)
{
    Send(ticker, TSM_ADDTEXT, MPVOID);
    Send(ticker, TSM_ADDRECALL, MPVOID);
    AddRecall("only");
    // With one recall text the only valid command is 0. Command 1 is the first past the end, and
    // 0xffff would be -1 if it were read as a signed number.
    Send(ticker, WM_COMMAND, MPFROMSHORT(1), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    Send(ticker, WM_COMMAND, MPFROMSHORT(0xffff), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    Tick(10);
    EXPECT_TRUE(IsBlank());
    // The valid command comes last and shows that the two before it were ignored for their number
    // and not for their form.
    Send(ticker, WM_COMMAND, MPFROMSHORT(0), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    EXPECT_EQ(queued.back().text, "only");
}

TEST_F(TextScrollTest, ClosingTheControlDestroysItsParent)
{
    HWND parent = WinCreateWindow(
        owner, WC_STATIC, "", WS_VISIBLE | SS_TEXT, 0, 0, 200, 60, owner, HWND_TOP, 60, nullptr, nullptr);
    // The second ticker sits in a parent of its own. Closing it takes that parent and, with it,
    // the ticker, while the fixture's ticker under the owner stays.
    HWND child = MakeTicker(parent);
    Send(child, WM_CLOSE);
    EXPECT_FALSE(WinIsWindow(hab, parent));
    EXPECT_FALSE(WinIsWindow(hab, child));
    EXPECT_TRUE(WinIsWindow(hab, ticker));
}
