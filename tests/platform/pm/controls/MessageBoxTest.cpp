// MessageBoxTest.cpp: the message box is modal to its owner and answers the button chosen.
#include "ControlsFixture.h"

// Runs message boxes to their end and checks the answer, the drawing and dragging by the title
// bar. WinMessageBox does not return until a button is chosen, so each test first hands its key
// presses and clicks to Later, which runs them while the box is up. The results come back through
// captured locals and are compared after the call returns.
TEST_F(ControlTest, MessageBoxIsModalAndAnswersTheButtonChosen)
{
    struct Case {
        const char* why;
        ULONG style;
        std::vector<USHORT> keys;
        ULONG want;
    };
    const Case cases[] = {
        { "Enter on the only button", MB_OK | MB_WARNING | MB_MOVEABLE, { VK_NEWLINE }, MBID_OK },
        { "Esc with a single OK", MB_OK | MB_WARNING, { VK_ESC }, MBID_OK },
        { "Tab to the second button", MB_OKCANCEL, { VK_TAB, VK_NEWLINE }, MBID_CANCEL },
        { "the default button", MB_YESNO | MB_DEFBUTTON2, { VK_NEWLINE }, MBID_NO },
        { "Esc cancels", MB_YESNOCANCEL, { VK_ESC }, MBID_CANCEL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool ownerWasEnabled = true;
        HWND box = NULLHANDLE;
        Later([&] {
            ownerWasEnabled = WinIsWindowEnabled(owner);
            // The focus is on a button, its parent is the client and the client's parent is the
            // frame, hence two steps up.
            box = WinQueryWindow(WinQueryWindow(WinQueryFocus(HWND_DESKTOP), QW_PARENT), QW_PARENT);
            for (USHORT key : c.keys)
                PressKey(key);
        });
        ULONG result = WinMessageBox(HWND_DESKTOP, owner, "The file could not be read.", nullptr, 0, c.style);
        EXPECT_EQ(result, c.want);
        EXPECT_FALSE(ownerWasEnabled);
        EXPECT_TRUE(WinIsWindowEnabled(owner));
        EXPECT_FALSE(WinIsWindow(hab, box)) << "the box is gone";
    }
}

TEST_F(ControlTest, MessageBoxShowsItsWarningIconAndText)
{
    ULONG yellow = 0, textInk = 0;
    Later([&] {
        pmtest::runUntilIdle(hab);
        // One step up from the focused button is the client, where the icon and text are drawn.
        HWND client = WinQueryWindow(WinQueryFocus(HWND_DESKTOP), QW_PARENT);
        yellow = InkOf(client, 0xFFD800).count;
        textInk = InkOf(client, 0x000000).count;
        EXPECT_EQ(pmtest::windowText(WinQueryWindow(client, QW_PARENT)), "") << "no title";
        Click(WinQueryFocus(HWND_DESKTOP), 1, 5, 5);
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner, "Bitmap file not found.", nullptr, 0,
                  MB_OK | MB_WARNING | MB_MOVEABLE),
        static_cast<ULONG>(MBID_OK));
    EXPECT_GT(yellow, 100u);
    EXPECT_GT(textInk, 100u);
}

TEST_F(ControlTest, MessageBoxMovesByItsTitleBar)
{
    SWP before {}, after {};
    Later([&] {
        HWND frame = WinQueryWindow(WinQueryWindow(WinQueryFocus(HWND_DESKTOP), QW_PARENT), QW_PARENT);
        HWND title = WinWindowFromID(frame, FID_TITLEBAR);
        WinQueryWindowPos(frame, &before);
        // The pointer goes from (10, 5) to (40, -15), so the frame must move by 30 and -20. In PM
        // y grows upwards, so it moves down.
        PressButton(title, 1, 10, 5);
        MovePointer(title, 40, -15);
        ReleaseButton(title, 1, 40, -15);
        WinQueryWindowPos(frame, &after);
        // The box must be closed from in here, after both positions are read, or WinMessageBox
        // would not return.
        PressKey(VK_NEWLINE);
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner, "Moved.", nullptr, 0, MB_OK | MB_MOVEABLE),
        static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(after.x, before.x + 30);
    EXPECT_EQ(after.y, before.y - 20);
}
