// DialogTest.cpp: keyboard navigation between the controls of a dialog.
#include "ControlsFixture.h"

namespace {

// Filled by the dialog procedure, which has no access to the fixture. It outlives a test, so each
// test here clears it before the keys it wants to count.
std::vector<USHORT> commands;

MRESULT EXPENTRY RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The command stops here, because WinDefDlgProc would dismiss the dialog on WM_COMMAND and the
    // later steps need it open.
    if (msg == WM_COMMAND) {
        commands.push_back(SHORT1FROMMP(mp1));
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The order of the items is the order in which Tab visits them. WS_GROUP on the entry field and on
// OK makes two groups, so the arrows on OK and Cancel stay between those two. The static text has
// no WS_TABSTOP, and Tab passes it by.
const DialogItemTemplate navigationItems[] = {
    { WC_ENTRYFIELD, "C:\\VANTOREL", 101, 10, 60, 100, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN,
        nullptr, 0, 0, nullptr },
    { WC_BUTTON, "~Create icon", 104, 10, 45, 100, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, nullptr, 0,
        0, nullptr },
    { WC_STATIC, "Status", 0, 10, 35, 100, 8, WS_VISIBLE | SS_TEXT, nullptr, 0, 0, nullptr },
    { WC_BUTTON, "OK", 1, 10, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT,
        nullptr, 0, 0, nullptr },
    { WC_BUTTON, "Cancel", 2, 60, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr, 0, 0,
        nullptr },
};
// The tilde marks the mnemonic, so 'e' picks this item and 'f' opens the menu that holds it. Its
// command is 2.
const MenuItemTemplate fileItems[] = { { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 } };
const MenuItemTemplate barItems[] = { { "~File", 10, MIS_TEXT | MIS_SUBMENU, 0, fileItems, 1 } };
const MenuTemplate navigationMenu { 301, barItems, 1 };

const DialogTemplate navigationDialog { 301, "Navigation", 10, 10, 130, 90, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", navigationItems, std::size(navigationItems) };

}

TEST_F(ControlTest, TabArrowsEnterAndMnemonicsMoveThroughADialog)
{
    ASSERT_TRUE(ResRegisterDialog(&navigationDialog));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, RecordingDlgProc, NULLHANDLE, 301, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    // Cleared after loading, so that nothing from the loading or from an earlier test is counted.
    commands.clear();
    HWND field = WinWindowFromID(dialog, 101);
    HWND check = WinWindowFromID(dialog, 104);
    HWND ok = WinWindowFromID(dialog, 1);
    HWND cancel = WinWindowFromID(dialog, 2);
    pmtest::runUntilIdle(hab);
    // The table of steps below starts from this focus, so the test stops here if it is elsewhere.
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), field);

    struct Step {
        const char* why;
        USHORT virtualKey;
        USHORT character;
        HWND wantFocus;
    };
    // Each step starts where the one before left the focus, so the order matters: field, check
    // box, OK, Cancel, field, then back to Cancel, left to OK, and left again round to Cancel. A
    // step put in the middle changes what the later ones must expect.
    const Step steps[] = {
        { "tab to the check box", VK_TAB, 0, check },
        { "tab skips the text", VK_TAB, 0, ok },
        { "tab", VK_TAB, 0, cancel },
        { "tab wraps round", VK_TAB, 0, field },
        { "backtab goes back", VK_BACKTAB, 0, cancel },
        { "an arrow moves within the group of buttons", VK_LEFT, 0, ok },
        { "and wraps round in it", VK_LEFT, 0, cancel },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        PressKey(s.virtualKey, s.character);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), s.wantFocus);
    }
    EXPECT_TRUE(commands.empty());

    // The focus is on Cancel now, and a button has no use for a letter, so the dialog can match it
    // against the mnemonics. In the entry field it would be typed as text.
    PressKey(0, 'c');
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), check) << "a mnemonic presses its button";
    EXPECT_EQ(LONGFROMMR(Send(check, BM_QUERYCHECK)), 1u);

    // Enter is pressed in the entry field, not on a button, so command 1 can come only through the
    // dialog's search for its default button. The unchanged text shows that the field did not take
    // the key.
    WinSetFocus(HWND_DESKTOP, field);
    PressKey(VK_NEWLINE);
    EXPECT_EQ(commands, (std::vector<USHORT> { 1 })) << "Enter presses the default button";
    EXPECT_EQ(pmtest::windowText(field), "C:\\VANTOREL");
    WinDestroyWindow(dialog);
}

TEST_F(ControlTest, AltAndAMnemonicOrF10UseTheDialogsActionBar)
{
    ASSERT_TRUE(ResRegisterDialog(&navigationDialog));
    ASSERT_TRUE(ResRegisterMenu(&navigationMenu));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, RecordingDlgProc, NULLHANDLE, 301, nullptr);
    ASSERT_NE(WinLoadMenu(dialog, NULLHANDLE, 301), NULLHANDLE);
    // Tells the frame that it has gained a menu, so that it lays out the action bar with its other
    // controls.
    WinSendMsg(dialog, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    HWND field = WinWindowFromID(dialog, 101);
    pmtest::runUntilIdle(hab);
    commands.clear();

    // Alt+F opens the File menu. The menu then takes the keys, so 'e' follows without Alt.
    KeyDown(0, 'f', KC_ALT);
    KeyUp(0, 'f', KC_ALT);
    PressKey(0, 'e');
    EXPECT_EQ(commands, (std::vector<USHORT> { 2 }));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field) << "the focus comes back";

    // F10 moves the focus to the bar without opening anything, and Esc gives it back. The count
    // stays at 1, as neither key chooses an item.
    PressKey(VK_F10);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dialog, FID_MENU));
    PressKey(VK_ESC);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    EXPECT_EQ(commands.size(), 1u);
    WinDestroyWindow(dialog);
}
