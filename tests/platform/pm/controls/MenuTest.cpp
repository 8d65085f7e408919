// MenuTest.cpp: menu items and their attributes, popup menus chosen by mouse and keyboard, an
// action bar built from a template, and conditional cascades.
#include "ControlsFixture.h"

namespace {

// Drives menu windows by messages, simulated clicks and key presses, and judges them by what the
// owner is told. The fixture's InsertItem and MakePopup build the menus, ItemMiddle turns an item
// id into a click point, and Notes() hands over the messages recorded since it was last called. A
// test therefore opens a menu, acts on it, and compares the notes with the expected order:
// WM_MENUEND from the menu, then WM_COMMAND if something was chosen.
constexpr ULONG BY_MOUSE = MAKEULONG(CMDSRC_MENU, TRUE);
// The second parameter of WM_COMMAND packs the source in the low word and a pointer flag in the
// high word, so mouse and keyboard choices differ only in that flag.
constexpr ULONG BY_KEY = MAKEULONG(CMDSRC_MENU, FALSE);

// MIT_END appends, so the reply is the new item's zero-based position, or MIT_ERROR on failure. A
// submenu needs both the MIS_SUBMENU style and its window handle.
MRESULT InsertItem(HWND menu, USHORT id, PCSZ text, USHORT style = MIS_TEXT, HWND submenu = NULLHANDLE)
{
    MENUITEM item { MIT_END, style, 0, id, submenu, 0 };
    return WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
}

}

struct MenuTest : ControlTest {
    // The items carry the ids 0, 1, 9 and 2 in that order, with the separator between beta and
    // gamma, so an id is not the same as a position.
    HWND MakePopup(ULONG id = 1000)
    {
        HWND menu = WinCreateWindow(owner, WC_MENU, "", 0, 0, 0, 0, 0, owner, HWND_TOP, id, nullptr, nullptr);
        InsertItem(menu, 0, "alpha");
        InsertItem(menu, 1, "beta");
        InsertItem(menu, 9, nullptr, MIS_SEPARATOR);
        InsertItem(menu, 2, "gamma\tCtrl+G");
        return menu;
    }

    // The open popup's window (it has the focus) and the middle of an item in it.
    POINTL ItemMiddle(HWND menu, USHORT id)
    {
        // FALSE limits the lookup to the menu's own items. If it fails, the rectangle stays zero
        // and the expectation reports it, but the test goes on with the point (0, 0).
        RECTL r {};
        EXPECT_TRUE(WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r)));
        return { (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2 };
    }
};

TEST_F(MenuTest, ItemsAttributesAndSubmenus)
{
    HWND bar
        = WinCreateWindow(owner, WC_MENU, "", MS_ACTIONBAR, 0, 0, 0, 0, owner, HWND_TOP, 1, nullptr, nullptr);
    HWND file = WinCreateWindow(bar, WC_MENU, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 10, nullptr, nullptr);
    EXPECT_EQ(SHORT1FROMMR(InsertItem(bar, 10, "~File", MIS_TEXT | MIS_SUBMENU, file)), 0);
    EXPECT_EQ(SHORT1FROMMR(InsertItem(file, 2, "~Exit...")), 0);
    EXPECT_EQ(SHORT1FROMMR(InsertItem(file, 3, "~Check")), 1);

    MENUITEM found {};
    // Item 3 lies in the File submenu. The second half of the first parameter says whether
    // submenus are searched, so the bar finds the item only with TRUE.
    EXPECT_FALSE(Send(bar, MM_QUERYITEM, MPFROM2SHORT(3, FALSE), MPFROMP(&found))) << "not without searching";
    ASSERT_TRUE(Send(bar, MM_QUERYITEM, MPFROM2SHORT(3, TRUE), MPFROMP(&found)));
    // The position counts within the submenu that holds the item: Exit is 0, Check is 1.
    EXPECT_EQ(found.iPosition, 1);
    ASSERT_TRUE(Send(bar, MM_QUERYITEM, MPFROM2SHORT(10, TRUE), MPFROMP(&found)));
    EXPECT_EQ(found.hwndSubMenu, file);

    struct Case {
        const char* why;
        USHORT mask, values;
        USHORT want;   // the attributes after
    };
    // The rows act on the same item one after another, so their order matters: each starts from
    // the attributes the previous one left. In the last row the mask names MIA_CHECKED and the
    // values lack it, so the check is cleared, while MIA_DISABLED lies outside the mask and
    // changes nothing: the result is 0.
    const Case cases[] = {
        { "check", MIA_CHECKED, MIA_CHECKED, MIA_CHECKED },
        { "disable keeps the check", MIA_DISABLED, MIA_DISABLED, MIA_CHECKED | MIA_DISABLED },
        { "enable keeps the check", MIA_DISABLED, 0, MIA_CHECKED },
        { "values outside the mask are ignored", MIA_CHECKED, MIA_DISABLED, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(Send(bar, MM_SETITEMATTR, MPFROM2SHORT(3, TRUE), MPFROM2SHORT(c.mask, c.values)));
        EXPECT_EQ(
            SHORT1FROMMR(Send(bar, MM_QUERYITEMATTR, MPFROM2SHORT(3, TRUE), MPFROMSHORT(0xffff))), c.want);
    }
    EXPECT_FALSE(Send(bar, MM_SETITEMATTR, MPFROM2SHORT(77, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
    // SHORT1FROMMR gives an unsigned word, so the cast is needed to compare it with the negative
    // MIT_ERROR.
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(InsertItem(file, 11, "loop", MIS_SUBMENU, bar))), MIT_ERROR)
        << "a menu cannot hold the menu it lies in";
    EXPECT_EQ(SHORT1FROMMR(Send(file, MM_QUERYITEMCOUNT)), 2);
    // The delete is sent to the bar with searching on, yet it is the submenu's count that drops
    // from 2 to 1.
    Send(bar, MM_DELETEITEM, MPFROM2SHORT(3, TRUE));
    EXPECT_EQ(SHORT1FROMMR(Send(file, MM_QUERYITEMCOUNT)), 1);
    char text[16];
    Send(file, MM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof text), MPFROMP(text));
    EXPECT_STREQ(text, "~Exit...");
}

TEST_F(MenuTest, PopupChoiceByMouseCommandsTheOwner)
{
    HWND menu = MakePopup();
    WinSetFocus(HWND_DESKTOP, owner);
    ASSERT_TRUE(WinPopupMenu(owner, owner, menu, 100, 100, 0, PU_MOUSEBUTTON1 | PU_KEYBOARD));
    // The popup opens in a window of its own, which takes the focus. Clicks go to that window,
    // while queries still go to the menu handle.
    HWND shown = WinQueryFocus(HWND_DESKTOP);
    ASSERT_NE(shown, owner);
    pmtest::runUntilIdle(hab);
    POINTL at = ItemMiddle(menu, 2);
    Click(shown, 1, at.x, at.y);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu }, { WM_COMMAND, 2, BY_MOUSE } }));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner) << "the focus comes back";
    EXPECT_FALSE(WinIsWindow(hab, shown));
}

TEST_F(MenuTest, PopupByKeyboardSkipsSeparatorsAndEscapeChoosesNothing)
{
    HWND menu = MakePopup();
    WinSetFocus(HWND_DESKTOP, owner);
    WinPopupMenu(owner, owner, menu, 100, 100, 0, PU_KEYBOARD);
    // Three presses go alpha, beta, gamma. If the separator took a stop, the third would land on
    // it and Enter would not send id 2.
    for (int i = 0; i < 3; ++i)
        PressKey(VK_DOWN);
    PressKey(VK_NEWLINE);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu }, { WM_COMMAND, 2, BY_KEY } }));

    // The same menu is opened again, now placed by item 1. Esc must report the end of the menu
    // with no WM_COMMAND after it.
    WinPopupMenu(owner, owner, menu, 100, 100, 1, PU_POSITIONONITEM | PU_KEYBOARD);
    PressKey(VK_ESC);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu } }));

    WinPopupMenu(owner, owner, menu, 100, 100, 0, PU_KEYBOARD);
    // No item has a tilde, so the first letter of beta does not count as a mnemonic and the popup
    // stays open until the click below.
    PressKey(0, 'b');
    EXPECT_TRUE(Notes().empty()) << "no mnemonic, no choice";
    Click(owner, 1, 390, 290);   // outside the menu
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu } }));
}

TEST_F(MenuTest, ActionBarFromATemplateOpensWithTheMouseAndChoosesByMnemonic)
{
    static const MenuItemTemplate fileItems[] = { { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 } };
    static const MenuItemTemplate barItems[] = { { "~File", 1, MIS_TEXT | MIS_SUBMENU, 0, fileItems, 1 } };
    MenuTemplate menuTemplate { 1, barItems, 1 };
    // The window id is FID_MENU, not the template's 1, and it is the window id that WM_MENUEND
    // reports later.
    HWND bar = WinCreateWindow(owner, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 280, 400, 20, owner,
        HWND_TOP, FID_MENU, &menuTemplate, nullptr);
    ASSERT_NE(bar, NULLHANDLE);
    pmtest::runUntilIdle(hab);
    EXPECT_GT(InkOf(bar, 0x000000, { 0, 0, 60, 20 }).count, 10) << "the item's text";
    Click(bar, 1, 12, 10);
    std::vector<Note> notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].msg, static_cast<ULONG>(WM_INITMENU));
    PressKey(0, 'x');
    EXPECT_TRUE(Notes().empty()) << "x is no mnemonic of the submenu";
    PressKey(0, 'e');
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, FID_MENU, bar }, { WM_COMMAND, 2, BY_KEY } }));

    Click(bar, 1, 12, 10);   // soon after the first: a double click, which opens it too
    HWND view = WinQueryWindow(HWND_DESKTOP, QW_TOP);   // the open submenu, shown on the desktop
    ASSERT_NE(view, owner);
    // The menu mode has not been ended here, so destroying the bar must itself take down the open
    // submenu and release the mouse capture.
    WinDestroyWindow(bar);
    EXPECT_FALSE(WinIsWindow(hab, view)) << "the open submenu goes with its menu";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "a menu destroyed while open lets the mouse go";
}

TEST_F(MenuTest, ConditionalCascadeChoosesItsDefaultItem)
{
    HWND menu = MakePopup();
    HWND cascade = WinCreateWindow(
        menu, WC_MENU, "", WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 20, nullptr, nullptr);
    InsertItem(cascade, 21, "first");
    InsertItem(cascade, 22, "second");
    InsertItem(menu, 20, "~More", MIS_TEXT | MIS_SUBMENU, cascade);
    // Mask and value are the same bit, so the other style bits stay as they were.
    WinSetWindowBits(cascade, QWL_STYLE, MS_CONDITIONALCASCADE, MS_CONDITIONALCASCADE);
    EXPECT_TRUE(Send(cascade, MM_SETDEFAULTITEMID, MPFROMSHORT(22)));
    EXPECT_EQ(SHORT1FROMMR(Send(cascade, MM_QUERYDEFAULTITEMID)), 22);

    WinPopupMenu(owner, owner, menu, 100, 100, 0, PU_MOUSEBUTTON1 | PU_KEYBOARD);
    HWND shown = WinQueryFocus(HWND_DESKTOP);
    pmtest::runUntilIdle(hab);
    POINTL at = ItemMiddle(menu, 20);
    // Going 30 pixels left of the middle keeps the click away from the arrow at the right, which
    // in a conditional cascade opens the submenu. A click on the rest chooses the default, so id
    // 22 arrives, not 20.
    Click(shown, 1, at.x - 30, at.y);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu }, { WM_COMMAND, 22, BY_MOUSE } }));
}

TEST_F(MenuTest, PopupFlagsChooseWhichButtonsAndWhetherKeysMayChoose)
{
    struct Case {
        const char* why;
        ULONG flags;
        int button;
        bool wantChosen;
    };
    const Case cases[] = {
        { "button 1 when named", PU_MOUSEBUTTON1, 1, true },
        { "button 2 when only button 1 is named", PU_MOUSEBUTTON1, 2, false },
        { "button 2 when named", PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2, 2, true },
        { "any button when none is named", PU_KEYBOARD, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND menu = MakePopup();
        WinPopupMenu(owner, owner, menu, 100, 100, 0, c.flags);
        HWND shown = WinQueryFocus(HWND_DESKTOP);
        pmtest::runUntilIdle(hab);
        POINTL at = ItemMiddle(menu, 1);
        Click(shown, c.button, at.x, at.y);
        std::vector<Note> notes = Notes();
        // A search is used because WM_MENUEND may be among the notes too, and a refused click may
        // leave none.
        bool chosen = std::find(notes.begin(), notes.end(), Note { WM_COMMAND, 1, BY_MOUSE }) != notes.end();
        EXPECT_EQ(chosen, c.wantChosen);
        // When the click chose nothing the popup may still be open, so it is ended before the menu
        // is destroyed. The Notes() call after that drops leftovers which would otherwise count in
        // the next round.
        WinSendMsg(menu, MM_ENDMENUMODE, MPVOID, MPVOID);
        WinDestroyWindow(menu);
        Notes();
    }

    HWND menu = MakePopup();
    // PU_SELECTITEM starts with item 0 selected, so Enter does have something to choose and its
    // silence comes from the missing PU_KEYBOARD.
    WinPopupMenu(owner, owner, menu, 100, 100, 0, PU_MOUSEBUTTON1 | PU_SELECTITEM);
    PressKey(VK_NEWLINE);
    EXPECT_TRUE(Notes().empty()) << "no PU_KEYBOARD, no choice by key";
    PressKey(VK_ESC);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_MENUEND, 1000, menu } })) << "Esc still closes it";
}
