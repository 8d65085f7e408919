// TitleBarTest.cpp: the title bar moves its frame and shows whether it is lit.
#include "ControlsFixture.h"

// Creates a real frame, drags it by its title bar with faked mouse input and reads the frame's
// position, then switches the highlight off and compares a pixel. Focus has to reach the frame
// first, since that lights the bar.
TEST_F(ControlTest, DraggingTheTitleBarMovesTheFrameAndHiliteChangesItsColour)
{
    FRAMECDATA data { sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_DLGBORDER, 0, 0 };
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Title", WS_VISIBLE | FS_DLGBORDER, 50, 50, 200, 100,
        owner, HWND_TOP, 5, &data, nullptr);
    ASSERT_NE(frame, NULLHANDLE);
    HWND title = WinWindowFromID(frame, FID_TITLEBAR);
    ASSERT_NE(title, NULLHANDLE);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::windowText(title), "Title");
    EXPECT_FALSE(Send(title, TBM_QUERYHILITE)) << "lit only while the frame is active";
    WinSetFocus(HWND_DESKTOP, frame);
    pmtest::runUntilIdle(hab);
    EXPECT_TRUE(Send(title, TBM_QUERYHILITE));

    PressButton(title, 1, 20, 5);
    // The pointer moves by 30 and 20, so the frame goes from (50, 50) to (80, 70).
    MovePointer(title, 50, 25);
    SWP pos {};
    WinQueryWindowPos(frame, &pos);
    EXPECT_EQ(pos.x, 80);
    EXPECT_EQ(pos.y, 70);
    // The bar moved along, so the pointer is again at (20, 5) within it.
    ReleaseButton(title, 1, 20, 5);
    MovePointer(title, 90, 5);
    WinQueryWindowPos(frame, &pos);
    EXPECT_EQ(pos.x, 80) << "the drag ended at the release";

    ULONG lit = pmtest::pixelAt(title, 3, 8);
    Send(title, TBM_SETHILITE, MPFROMSHORT(FALSE));
    pmtest::runUntilIdle(hab);
    EXPECT_NE(pmtest::pixelAt(title, 3, 8), lit);
    EXPECT_FALSE(Send(title, TBM_QUERYHILITE));
    WinDestroyWindow(frame);
}
