// ButtonTest.cpp: push buttons, check boxes and radio buttons, by mouse and keyboard.
#include "ControlsFixture.h"

namespace {

// WM_COMMAND carries the command source in the low word of its second parameter and, in the high
// word, whether the pointer gave the command. Packing both into one number lets a test tell a
// click from a key in a single comparison.
constexpr ULONG BY_MOUSE = MAKEULONG(CMDSRC_PUSHBUTTON, TRUE);
constexpr ULONG BY_KEY = MAKEULONG(CMDSRC_PUSHBUTTON, FALSE);

}

TEST_F(ControlTest, PushButtonCommandsItsOwnerWhenReleasedOverItself)
{
    HWND button = Make(WC_BUTTON, 201, "Exit", BS_PUSHBUTTON, 10, 10, 60, 24);
    Click(button, 1, 30, 12);
    // Notes() hands over what the owner has been told and empties the record. The later checks for
    // emptiness rest on that, since this command would otherwise still be in the list.
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_COMMAND, 201, BY_MOUSE } }));

    // The button is 60 by 24 and the points are in its own coordinates, so (100, 100) is outside
    // it. Letting go there takes the press back.
    PressButton(button, 1, 30, 12);
    MovePointer(button, 100, 100);
    ReleaseButton(button, 1, 100, 100);
    EXPECT_TRUE(Notes().empty()) << "released elsewhere";

    WinEnableWindow(button, FALSE);
    Click(button, 1, 30, 12);
    EXPECT_TRUE(Notes().empty()) << "disabled";
}

TEST_F(ControlTest, PushButtonLooksPressedWhileHeldOverIt)
{
    HWND button = Make(WC_BUTTON, 201, "", BS_PUSHBUTTON, 10, 10, 60, 24);
    // With y counted up from the bottom, (1, 22) of a 24 high button is near its top left corner.
    // It is read before the press, as the colour to return to.
    ULONG raisedTopLeft = pmtest::pixelAt(button, 1, 22);
    PressButton(button, 1, 30, 12);
    // Painting waits for the message queue, so a pixel read before the queue is idle could still
    // show the old state.
    pmtest::runUntilIdle(hab);
    ULONG pressedTopLeft = pmtest::pixelAt(button, 1, 22);
    MovePointer(button, 100, 100);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(button, 1, 22), raisedTopLeft) << "the pointer left it";
    ReleaseButton(button, 1, 100, 100);
    // Without this comparison a button that never changed its look would pass the check above.
    EXPECT_NE(raisedTopLeft, pressedTopLeft);
}

TEST_F(ControlTest, SpaceActsAtItsReleaseAndEnterAtOnce)
{
    HWND button = Make(WC_BUTTON, 102, "Install", BS_PUSHBUTTON, 10, 10, 60, 24);
    WinSetFocus(HWND_DESKTOP, button);
    KeyDown(VK_SPACE, ' ');
    EXPECT_TRUE(Notes().empty());
    KeyUp(VK_SPACE, ' ');
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_COMMAND, 102, BY_KEY } }));
    // Enter needs no second step to give its command, while the space bar gave none until KeyUp.
    // The list holds one entry again because the check above emptied it.
    PressKey(VK_NEWLINE);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_COMMAND, 102, BY_KEY } }));
}

TEST_F(ControlTest, DefaultButtonHasABlackOutline)
{
    HWND plain = Make(WC_BUTTON, 1, "", BS_PUSHBUTTON, 10, 10, 40, 20);
    HWND standard = Make(WC_BUTTON, 2, "", BS_PUSHBUTTON | BS_DEFAULT, 60, 10, 40, 20);
    // (0, 10) lies on the left edge, halfway up a 20 high button, where the outline of a default
    // button shows.
    EXPECT_EQ(pmtest::pixelAt(standard, 0, 10), 0x000000u);
    EXPECT_NE(pmtest::pixelAt(plain, 0, 10), 0x000000u);
    // The answer is a set of flags, so the one of interest is masked out before comparing.
    EXPECT_EQ(LONGFROMMR(Send(standard, WM_QUERYDLGCODE)) & DLGC_DEFAULT, static_cast<ULONG>(DLGC_DEFAULT));
    Send(standard, BM_SETDEFAULT, MPFROMSHORT(FALSE));
    pmtest::runUntilIdle(hab);
    EXPECT_NE(pmtest::pixelAt(standard, 0, 10), 0x000000u);
}

TEST_F(ControlTest, AutoCheckBoxTogglesAndTellsItsOwner)
{
    HWND box = Make(WC_BUTTON, 104, "Create icon on desktop", BS_AUTOCHECKBOX, 10, 10, 150, 16);
    // WinCheckButton sets the new state and answers the old one: 0 here, with the box at 1
    // afterwards.
    EXPECT_EQ(WinCheckButton(owner, 104, 1), 0u) << "returns the previous state";
    EXPECT_EQ(LONGFROMMR(Send(box, BM_QUERYCHECK)), 1u);
    // Drops whatever has been recorded so far, so that the next check sees the click alone.
    Notes();

    // The click takes the box from 1 to 0, and the space bar below takes it back to 1.
    Click(box, 1, 6, 8);
    EXPECT_EQ(WinQueryButtonCheckstate(owner, 104), 0u);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_CONTROL, MAKEULONG(104, BN_CLICKED), box } }));

    PressKey(VK_SPACE, ' ');
    EXPECT_EQ(LONGFROMMR(Send(box, BM_QUERYCHECK)), 1u) << "the click gave it the focus";
    EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(ControlTest, CheckMarkShowsOnlyWhileChecked)
{
    HWND box = Make(WC_BUTTON, 104, "", BS_AUTOCHECKBOX, 10, 10, 100, 16);
    RECTL mark { 4, 5, 10, 11 };   // inside the box's border
    // The label is empty, so no black text can be counted as part of the mark.
    EXPECT_EQ(InkOf(box, 0x000000, mark).count, 0);
    Send(box, BM_SETCHECK, MPFROMSHORT(1));
    pmtest::runUntilIdle(hab);
    EXPECT_GT(InkOf(box, 0x000000, mark).count, 4);
}

TEST_F(ControlTest, PlainCheckBoxOnlyNotifiesAndAutoRadioButtonsExcludeEachOther)
{
    // A BS_CHECKBOX leaves changing the state to its owner: the click is told once, and the check
    // stays at 0.
    HWND plain = Make(WC_BUTTON, 5, "", BS_CHECKBOX, 10, 60, 100, 16);
    Click(plain, 1, 6, 8);
    EXPECT_EQ(LONGFROMMR(Send(plain, BM_QUERYCHECK)), 0u);
    EXPECT_EQ(Notes().size(), 1u);

    // Made last to first, so that the group runs from the top down as a dialog's items do.
    HWND second = Make(WC_BUTTON, 7, "Two", BS_AUTORADIOBUTTON, 10, 20, 100, 16);
    // WS_GROUP opens a group at this button. The other one lacks the flag, so it belongs to the
    // same group, and checking it clears this one.
    HWND first = Make(WC_BUTTON, 6, "One", BS_AUTORADIOBUTTON | WS_GROUP, 10, 40, 100, 16);
    Click(first, 1, 6, 8);
    Click(second, 1, 6, 8);
    EXPECT_EQ(LONGFROMMR(Send(first, BM_QUERYCHECK)), 0u);
    EXPECT_EQ(LONGFROMMR(Send(second, BM_QUERYCHECK)), 1u);
}
