// The frame's system menu and minimise button: where they sit, the icon the system menu shows,
// its items, closing through it and by Alt+F4 from an item, and the active
// frame's title alone lit.
#include "ControlsFixture.h"

#include <array>

namespace {

// Holds SC_ commands and WM_CLOSE in one list, so that a test can check their order as well as
// their presence.
std::vector<ULONG> g_commands;
// The procedure that MakeFrame replaced. One variable serves even when two frames are open,
// because both are of class WC_FRAME and had the same procedure before.
PFNWP g_frameProc = nullptr;

// Records the system commands and closings that reach the frame, then does as a frame does.
MRESULT EXPENTRY RecordingFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SYSCOMMAND)
        g_commands.push_back(SHORT1FROMMP(mp1));
    // WM_CLOSE is recorded and goes no further, so the frame outlives it and the test destroys the
    // frame itself. A system command is passed on, which is what lets SC_CLOSE lead to WM_CLOSE.
    if (msg == WM_CLOSE) {
        g_commands.push_back(WM_CLOSE);
        return nullptr;
    }
    return g_frameProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG ICON_ID = 77;
constexpr ULONG ICON_RED = 0xFF0000, ICON_BLUE = 0x0000FF;
// Left half red, right half blue.
const std::array<ULONG, 32 * 32> ICON_PIXELS = [] {
    // i % 32 is the column: 0 to 15 are red and 16 to 31 blue, and pixel 32 starts the next row in
    // red again. All rows are alike, so the picture does not depend on whether they run from the
    // top or the bottom.
    std::array<ULONG, 32 * 32> pixels {};
    for (int i = 0; i < 32 * 32; ++i)
        pixels[size_t(i)] = (i % 32) < 16 ? ICON_RED : ICON_BLUE;
    return pixels;
}();
// Points into ICON_PIXELS, which must therefore be defined before it and live as long as it does.
const PointerTemplate ICON { ICON_ID, 32, 32, ICON_PIXELS.data() };

struct FrameButtonsTest : ControlTest {
    // Makes a 240 by 120 frame at (40, 40), sizes and positions that the tests reckon with, and
    // puts the recording procedure in front of its own. That happens after creation, so the
    // messages of creation pass unrecorded, and the record is then cleared of an earlier frame's
    // entries.
    HWND MakeFrame(ULONG flags, PCSZ title = "Framed")
    {
        // A title bar and a dialog border are added to whatever the test asks for.
        FRAMECDATA data { sizeof(FRAMECDATA), ULONG(flags | FCF_TITLEBAR | FCF_DLGBORDER), 0, 0 };
        HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, title, WS_VISIBLE | FS_DLGBORDER, 40, 40, 240,
            120, owner, HWND_TOP, 9, &data, nullptr);
        g_frameProc = WinSubclassWindow(frame, RecordingFrameProc);
        g_commands.clear();
        pmtest::runUntilIdle(hab);
        return frame;
    }
    SWP PosOf(HWND hwnd)
    {
        SWP swp {};
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }
};

}

TEST_F(FrameButtonsTest, TheButtonsSitAtTheEndsOfTheTitleBarAndTheMenuShowsTheFramesIcon)
{
    HWND frame = MakeFrame(FCF_SYSMENU | FCF_MINBUTTON);
    HWND menu = WinWindowFromID(frame, FID_SYSMENU), minimise = WinWindowFromID(frame, FID_MINMAX),
         title = WinWindowFromID(frame, FID_TITLEBAR);
    ASSERT_NE(menu, NULLHANDLE);
    ASSERT_NE(minimise, NULLHANDLE);
    // The height of the bar is asked of the system, while the border is taken as 3 on each side.
    const LONG bar = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), border = 3;
    auto place = [&](HWND hwnd) {
        SWP swp = PosOf(hwnd);
        return std::array<LONG, 4> { swp.x, swp.y, swp.cx, swp.cy };
    };
    // y counts up from the bottom, so this is the lower edge of the bar. Were the bar 20 high, it
    // would be 120 - 3 - 20 = 97, the title would be 240 - 6 - 40 = 194 wide, and the minimise
    // button would start at 217.
    const LONG top = 120 - border - bar;
    EXPECT_EQ(place(menu), (std::array<LONG, 4> { border, top, bar, bar }));
    EXPECT_EQ(place(title), (std::array<LONG, 4> { border + bar, top, 240 - 2 * border - 2 * bar, bar }));
    EXPECT_EQ(place(minimise), (std::array<LONG, 4> { 240 - border - bar, top, bar, bar }));

    // The icon at half size, in the middle of the button.
    ASSERT_TRUE(ResRegisterPointer(&ICON));
    Send(frame, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, ICON_ID)));
    pmtest::runUntilIdle(hab);
    // The 32 pixel icon is drawn 16 wide, its colours meeting between columns 7 and 8. Columns 2
    // and 13 are well inside the two halves, and 8 rows up is the middle of its height.
    const LONG left = (bar - 16) / 2, bottom = (bar - 16) / 2;
    EXPECT_EQ(pmtest::pixelAt(menu, left + 2, bottom + 8), ICON_RED);
    EXPECT_EQ(pmtest::pixelAt(menu, left + 13, bottom + 8), ICON_BLUE);
    WinDestroyWindow(frame);

    HWND plain = MakeFrame(0);
    EXPECT_EQ(WinWindowFromID(plain, FID_SYSMENU), NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(plain, FID_MINMAX), NULLHANDLE);
    // Element 2 is the width. With no buttons the title takes all the room between the borders,
    // 240 - 6 = 234.
    EXPECT_EQ(place(WinWindowFromID(plain, FID_TITLEBAR))[2], 240 - 2 * border);
    WinDestroyWindow(plain);
}

TEST_F(FrameButtonsTest, TheSystemMenuHoldsItsItemsAndClosesTheFrame)
{
    struct Case {
        const char* why;
        ULONG flags;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        { "with a minimise button", FCF_SYSMENU | FCF_MINBUTTON,
            { "~Restore", "~Move", "Mi~nimize", "~Close\tAlt+F4" } },
        { "without", FCF_SYSMENU, { "~Restore", "~Move", "~Close\tAlt+F4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND frame = MakeFrame(c.flags);
        HWND button = WinWindowFromID(frame, FID_SYSMENU);
        WinSetFocus(HWND_DESKTOP, frame);
        // Alt+Space is sent as the four key events a user would cause, with KC_ALT on those that
        // fall while Alt is down.
        KeyDown(VK_ALT, 0, KC_ALT);
        KeyDown(VK_SPACE, ' ', KC_ALT);
        KeyUp(VK_SPACE, ' ', KC_ALT);
        KeyUp(VK_ALT);
        HWND popup = WinWindowFromID(button, 0x8010);
        ASSERT_NE(popup, NULLHANDLE) << "Alt+Space opened the system menu";
        std::vector<std::string> items;
        // The query answers the length of the text, which is 0 for an item the menu lacks. Without
        // a minimise button SC_MINIMIZE thus adds nothing, and three texts remain. They come in
        // the order of this loop, which the wanted lists follow.
        for (USHORT id : { SC_RESTORE, SC_MOVE, SC_MINIMIZE, SC_CLOSE }) {
            char text[32] = {};
            if (Send(popup, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text)))
                items.push_back(text);
        }
        EXPECT_EQ(items, c.items);
        // Four items make a count of 5, and three make 4.
        EXPECT_EQ(SHORT1FROMMR(Send(popup, MM_QUERYITEMCOUNT)), c.items.size() + 1) << "and a separator";
        PressKey(0, 'c');
        pmtest::runUntilIdle(hab);
        // The letter chooses Close by its mnemonic. The menu sends SC_CLOSE, and the frame's own
        // procedure answers it with WM_CLOSE, so both are recorded, in that order.
        EXPECT_EQ(g_commands, (std::vector<ULONG> { SC_CLOSE, WM_CLOSE }));
        WinDestroyWindow(frame);
    }
}

TEST_F(FrameButtonsTest, AltF4FromAnItemClosesAndTheMinimiseButtonAsks)
{
    HWND frame = MakeFrame(FCF_SYSMENU | FCF_MINBUTTON);
    HWND item = WinCreateWindow(frame, WC_BUTTON, "Item", WS_VISIBLE | BS_PUSHBUTTON, 20, 10, 60, 24, frame,
        HWND_TOP, 1, nullptr, nullptr);
    // With the focus on a child the keys reach the button first, and Alt+F4 has to find its way
    // from there to the frame.
    WinSetFocus(HWND_DESKTOP, item);
    KeyDown(VK_ALT, 0, KC_ALT);
    KeyDown(VK_F4, 0, KC_ALT);
    KeyUp(VK_F4, 0, KC_ALT);
    KeyUp(VK_ALT);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(g_commands, (std::vector<ULONG> { SC_CLOSE, WM_CLOSE }));

    // The record still holds the closing from above, which would spoil the exact comparison below.
    g_commands.clear();
    Click(WinWindowFromID(frame, FID_MINMAX), 1, 5, 5);
    EXPECT_EQ(g_commands, (std::vector<ULONG> { SC_MINIMIZE }));
    EXPECT_TRUE(WinIsWindowVisible(frame)) << "headless, a minimised frame stays as it is";
    WinDestroyWindow(frame);
}

TEST_F(FrameButtonsTest, OnlyTheActiveFramesTitleIsLit)
{
    HWND first = MakeFrame(0, "First"), second = MakeFrame(0, "Second");
    HWND firstTitle = WinWindowFromID(first, FID_TITLEBAR),
         secondTitle = WinWindowFromID(second, FID_TITLEBAR);
    // Asks both title bars anew at each call, so the same check can follow every change of focus.
    auto lit = [&] {
        return std::array<bool, 2> { Send(firstTitle, TBM_QUERYHILITE) != nullptr,
            Send(secondTitle, TBM_QUERYHILITE) != nullptr };
    };
    // Making a frame does not light its title; only the focus does.
    EXPECT_EQ(lit(), (std::array<bool, 2> { false, false }));
    WinSetFocus(HWND_DESKTOP, first);
    EXPECT_EQ(lit(), (std::array<bool, 2> { true, false }));
    WinSetFocus(HWND_DESKTOP, second);
    EXPECT_EQ(lit(), (std::array<bool, 2> { false, true }));
    pmtest::runUntilIdle(hab);
    // The same spot is read in both bars, and the two are compared with each other, so the test
    // depends on no particular colours.
    ULONG litPixel = pmtest::pixelAt(secondTitle, 3, 8), unlitPixel = pmtest::pixelAt(firstTitle, 3, 8);
    EXPECT_NE(litPixel, unlitPixel);
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    EXPECT_EQ(lit(), (std::array<bool, 2> { false, false }));
    WinDestroyWindow(first);
    WinDestroyWindow(second);
}

TEST_F(FrameButtonsTest, MoveFromTheSystemMenuHasTheFrameFollowThePointerUntilAClick)
{
    HWND frame = MakeFrame(FCF_SYSMENU);
    WinSetFocus(HWND_DESKTOP, frame);
    // The pointer's place before the menu opens is where the move starts from.
    MovePointer(frame, 100, 60);
    KeyDown(VK_ALT, 0, KC_ALT);
    KeyDown(VK_SPACE, ' ', KC_ALT);
    KeyUp(VK_SPACE, ' ', KC_ALT);
    KeyUp(VK_ALT);
    PressKey(0, 'm');
    EXPECT_EQ(g_commands, (std::vector<ULONG> { SC_MOVE }));
    MovePointer(frame, 130, 80);   // frame coordinates: 30 right and 20 up of where it was
    // The frame was at (40, 40), so it is now at (40 + 30, 40 + 20) = (70, 60).
    EXPECT_EQ(PosOf(frame).x, 70);
    EXPECT_EQ(PosOf(frame).y, 60);
    HWND title = WinWindowFromID(frame, FID_TITLEBAR);
    PressButton(title, 1, 10, 5);
    ReleaseButton(title, 1, 10, 5);
    // The pointer moves on after the click. A frame still following it would leave x = 70.
    MovePointer(frame, 150, 90);
    EXPECT_EQ(PosOf(frame).x, 70) << "the click put it down";
    WinDestroyWindow(frame);
}
