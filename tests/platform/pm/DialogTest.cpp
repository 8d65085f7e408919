// DialogTest.cpp: dialogs from templates, modal loops, default dialog processing, dialog
// units, frames with title bar, menu and icon, and one dialog driven end to end.
#include "PmFixture.h"

#include <array>
#include <cstring>

namespace {

constexpr USHORT ID_BUTTON = 201;
constexpr USHORT ID_TEXT = 102;
// Asks StartupDlgProc to end its dialog; mp1 carries the result.
constexpr ULONG WMT_DONE = WM_USER + 2;

// A push button of the tests' own: it tells its owner of a click by WM_COMMAND.
MRESULT EXPENTRY TestButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The command is posted rather than sent, so the owner handles it from its message loop after
    // this click is finished. The button's id travels in mp1, the source of the command in the low
    // half of mp2.
    if (msg == WM_BUTTON1CLICK) {
        WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), WM_COMMAND,
            MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The menu control's stand-in: it remembers the template it was made from.
const MenuTemplate* builtFrom = nullptr;
MRESULT EXPENTRY TestMenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // On creation mp1 brings the template. Its address is kept as it is, so a test can compare it
    // with the registered object.
    if (msg == WM_CREATE)
        builtFrom = static_cast<const MenuTemplate*>(mp1);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Positions and sizes are in dialog units. The order counts: the first item is the only one with
// WS_TABSTOP, which decides the initial focus, and mainWindow takes its items from the second
// entry on.
const DialogItemTemplate startupItems[] = {
    { "TestButton", "Exit", ID_BUTTON, 45, 4, 40, 14, WS_VISIBLE | WS_TABSTOP, nullptr, 0, 0, nullptr },
    { "Recorder", "TCP/IP Network", ID_TEXT, 71, 25, 50, 8, WS_VISIBLE, nullptr, DLG_RGB(0x80, 0, 0), 0,
        nullptr },
};
const DialogTemplate startup { 200, "Initializing", 6, 98, 130, 43, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", startupItems, 2 };

const MenuItemTemplate fileItems[] = { { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 } };
const MenuItemTemplate barItems[] = { { "~File", 1, MIS_TEXT | MIS_SUBMENU, 0, fileItems, 1 } };
const MenuTemplate mainMenu { 1, barItems, 1 };
// Shares the text item with the start-up dialog by pointing one entry into its array, so an item
// inserted before that one would change this dialog as well. WS_VISIBLE is left out, and the focus
// test relies on that.
const DialogTemplate mainWindow { 100, "Main", 14, 44, 190, 150, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER,
    "8.Helv", startupItems + 1, 1 };

// What StartupDlgProc saw, kept outside the tests because a window procedure is a plain function
// and can't capture their locals. ownerEnabledInside starts as true, so a dialog that never
// handled WMT_DONE can't pass for one whose owner was disabled.
struct Seen {
    std::vector<ULONG> messages;
    HWND initFocus = NULLHANDLE;
    PVOID createParams = nullptr;
    bool ownerEnabledInside = true;
} seen;

// Logs each message before handling it. WM_INITDLG is answered here and not passed on, so the
// focus stays where dialog loading puts it.
MRESULT EXPENTRY StartupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    seen.messages.push_back(msg);
    switch (msg) {
    case WM_INITDLG:
        seen.initFocus = HWNDFROMMP(mp1);
        seen.createParams = mp2;
        return nullptr;
    case WMT_DONE:
        // Read before the dismissal, while the dialog is still modal. Afterwards the owner is
        // enabled again and the answer would say nothing.
        seen.ownerEnabledInside = WinIsWindowEnabled(WinQueryWindow(hwnd, QW_OWNER));
        WinDismissDlg(hwnd, LONGFROMMP(mp1));
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}

struct Dialogs : PmThread {
    void SetUp() override
    {
        // Comes first because the registrations below use hab.
        PmThread::SetUp();
        // The record outlives a single test, so it is emptied before each one.
        seen = Seen {};
        WinRegisterClass(hab, "TestButton", TestButtonProc, 0, 0);
        WinRegisterClass(hab, WC_MENU, TestMenuProc, 0, 0);
        ResRegisterDialog(&startup);
        ResRegisterDialog(&mainWindow);
        ResRegisterMenu(&mainMenu);
    }
};

TEST_F(Dialogs, LoadingBuildsTheFrameItsItemsAndCallsInitDlg)
{
    int createParams = 0;
    // Only the address of createParams matters: it must arrive unchanged as mp2 of WM_INITDLG.
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, StartupDlgProc, NULLHANDLE, 200, &createParams);
    ASSERT_NE(dialog, NULLHANDLE);
    HWND button = WinWindowFromID(dialog, ID_BUTTON);
    HWND text = WinWindowFromID(dialog, ID_TEXT);
    ASSERT_NE(button, NULLHANDLE);
    ASSERT_NE(text, NULLHANDLE);
    EXPECT_EQ(seen.initFocus, button);   // the first item that takes the tab key
    EXPECT_EQ(seen.createParams, &createParams);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), button);
    EXPECT_EQ(pmtest::windowText(text), "TCP/IP Network");
    EXPECT_EQ(pmtest::windowText(dialog), "Initializing");
    EXPECT_EQ(pmtest::windowText(WinWindowFromID(dialog, FID_TITLEBAR)), "Initializing");
    EXPECT_EQ(WinQueryWindow(button, QW_OWNER), dialog);
    EXPECT_EQ(WinQueryWindow(button, QW_NEXT), text);   // the first item lies above the next

    // Items are placed in dialog units of the system font (2 x 2 pixels), not of the dialog's
    // font; the frame is the template's size with the title bar on top.
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(button, &swp));
    // At 2 pixels a unit, the template's 45, 4, 40, 14 become 90, 8, 80, 28.
    EXPECT_EQ(
        (std::array<LONG, 4> { swp.x, swp.y, swp.cx, swp.cy }), (std::array<LONG, 4> { 90, 8, 80, 28 }));
    ASSERT_TRUE(WinQueryWindowPos(dialog, &swp));
    // Here 6, 98, 130, 43 become 12, 196, 260, 86. Since y counts up from the bottom, the title
    // bar adds to the height and leaves y alone.
    EXPECT_EQ((std::array<LONG, 4> { swp.x, swp.y, swp.cx, swp.cy }),
        (std::array<LONG, 4> { 12, 196, 260, 86 + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) }));
    SWP title;
    ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dialog, FID_TITLEBAR), &title));
    ASSERT_TRUE(WinQueryWindowPos(text, &swp));
    // The text item ends at 25 * 2 + 8 * 2 = 66 pixels, and the title bar may start no lower than
    // that.
    EXPECT_LE(swp.y + swp.cy, title.y);   // the top item lies under the title bar, not beneath it

    // The item's colour and the dialog's font reach the item, the font by inheritance.
    LONG color = 0;
    ULONG found = 0;
    EXPECT_EQ(WinQueryPresParam(text, PP_FOREGROUNDCOLOR, 0, &found, sizeof color, &color, 0), sizeof color);
    // Red sits in the highest of the three colour bytes, so DLG_RGB(0x80, 0, 0) reads back as
    // 0x800000.
    EXPECT_EQ(color, 0x800000);
    char font[32] = {};
    // The length counts the terminating null: six characters and one more.
    EXPECT_EQ(WinQueryPresParam(button, PP_FONTNAMESIZE, 0, &found, sizeof font, font, 0), 7u);
    EXPECT_STREQ(font, "8.Helv");
    // The button has no font of its own, so without inheritance nothing is found.
    EXPECT_EQ(WinQueryPresParam(button, PP_FONTNAMESIZE, 0, &found, sizeof font, font, QPF_NOINHERIT), 0u);
}

TEST_F(Dialogs, DialogUnitsMapBothWays)
{
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, StartupDlgProc, NULLHANDLE, 200, nullptr);
    struct Case {
        const char* why;
        POINTL units;
        POINTL pixels;
    };
    // Both axes come to 2 pixels a unit, so 190 x 150 gives 380 x 300. The size and the single
    // cell would show a mix-up of the axes, which the origin can't.
    for (const Case& c :
        { Case { "the origin", { 0, 0 }, { 0, 0 } }, Case { "a dialog's size", { 190, 150 }, { 380, 300 } },
            Case { "one cell", { 4, 8 }, { 8, 16 } } }) {
        SCOPED_TRACE(c.why);
        POINTL point = c.units;
        ASSERT_TRUE(WinMapDlgPoints(dialog, &point, 1, TRUE));
        EXPECT_EQ(point.x, c.pixels.x);
        EXPECT_EQ(point.y, c.pixels.y);
        // Maps the same point back in place, so the round trip must end at the units it began
        // with.
        ASSERT_TRUE(WinMapDlgPoints(dialog, &point, 1, FALSE));
        EXPECT_EQ(point.x, c.units.x);
        EXPECT_EQ(point.y, c.units.y);
    }
}

TEST_F(Dialogs, AModalDialogReturnsItsResultWithItsOwnerDisabled)
{
    HWND owner = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 100, nullptr);
    ASSERT_NE(owner, NULLHANDLE);
    // The field posted has two meanings: WM_CLOSE asks for the dialog to be closed, and another
    // value is the result it is to be dismissed with.
    struct Case {
        const char* why;
        ULONG posted;
        ULONG wantResult;
    };
    const Case cases[] = {
        { "dismissed with 1", 1, 1 },
        { "dismissed with 0", 0, 0 },
        { "closed: WM_CLOSE becomes DID_CANCEL", WM_CLOSE, DID_CANCEL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Without this, an owner state seen by one case could satisfy the check of the next.
        seen = Seen {};
        // Posted before the loop starts: the dialog handles it from inside its loop.
        if (c.posted == WM_CLOSE)
            WinPostMsg(NULLHANDLE, WM_USER + 9, nullptr, nullptr);
        // A static member of a local class serves as the window procedure, and the case's value
        // reaches it as the create parameter in mp2. For 1 it posts WMT_DONE with mp1 = 1,
        // StartupDlgProc calls WinDismissDlg(hwnd, 1), and WinDlgBox returns 1. For WM_CLOSE the
        // default processing ends the dialog instead.
        struct Poster {
            static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
            {
                if (msg == WM_INITDLG)
                    WinPostMsg(hwnd, LONGFROMMP(mp2) == WM_CLOSE ? WM_CLOSE : WMT_DONE, mp2, nullptr);
                return StartupDlgProc(hwnd, msg, mp1, mp2);
            }
        };
        ULONG result = WinDlgBox(HWND_DESKTOP, owner, Poster::Proc, NULLHANDLE, 200, MPFROMLONG(c.posted));
        EXPECT_EQ(result, c.wantResult);
        EXPECT_TRUE(WinIsWindowEnabled(owner));   // enabled again afterwards
        // A closed dialog gets no WMT_DONE, so ownerEnabledInside was never filled in and there is
        // nothing to check.
        if (c.posted != WM_CLOSE) {
            EXPECT_FALSE(seen.ownerEnabledInside);
        }
    }
}

TEST_F(Dialogs, QuittingInsideAModalLoopEndsItAndTheOuterLoop)
{
    // Posts WM_QUIT while the dialog is still being set up, so the modal loop meets it without
    // WinDismissDlg having been called. With no result to hand back, WinDlgBox reports DID_ERROR.
    struct Quitter {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_INITDLG)
                WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    EXPECT_EQ(
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, Quitter::Proc, NULLHANDLE, 200, nullptr), ULONG(DID_ERROR));
    QMSG message;
    // WinGetMsg returns FALSE for WM_QUIT alone. The test posted it just once, so finding it here
    // means the modal loop did not use it up.
    EXPECT_FALSE(WinGetMsg(hab, &message, NULLHANDLE, 0, 0));   // the WM_QUIT is there for the outer loop
    EXPECT_EQ(message.msg, ULONG(WM_QUIT));
}

TEST_F(Dialogs, EscapeCancelsUnlessTheDialogConsumesIt)
{
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, StartupDlgProc, NULLHANDLE, 200, nullptr);
    // Works off what loading left in the queue, so that the key is the next thing handled.
    pmtest::runUntilIdle(hab);
    pmtest::pressKey(VK_ESC);   // the button has the focus and passes the key to its owner
    pmtest::runUntilIdle(hab);
    // The dialog was loaded and not run by WinDlgBox, so dismissing it hides the window and its
    // handle can still be asked.
    EXPECT_FALSE(WinIsWindowVisible(dialog));   // dismissed with DID_CANCEL, so hidden
}

TEST_F(Dialogs, AFrameShowsItsMenuKeepsItsIconAndClosesThroughItsClient)
{
    HWND frame = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 100, nullptr);
    HWND menu = WinLoadMenu(frame, NULLHANDLE, 1);
    ASSERT_NE(menu, NULLHANDLE);
    // The same address, not just equal contents, shows that id 1 led to the registered template.
    EXPECT_EQ(builtFrom, &mainMenu);
    EXPECT_EQ(WinWindowFromID(frame, FID_MENU), menu);
    // Measured with the menu already loaded but before WM_UPDATEFRAME, so the growth checked below
    // comes from that message.
    SWP before;
    WinQueryWindowPos(frame, &before);
    HWND item = WinWindowFromID(frame, ID_TEXT);
    SWP itemBefore;
    WinQueryWindowPos(item, &itemBefore);
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), nullptr);
    SWP frameSwp, titleSwp, menuSwp, itemSwp;
    WinQueryWindowPos(frame, &frameSwp);
    WinQueryWindowPos(WinWindowFromID(frame, FID_TITLEBAR), &titleSwp);
    WinQueryWindowPos(menu, &menuSwp);
    LONG border = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    // y counts from the frame's bottom edge, so y + cy is the title bar's top, one border below
    // the frame's.
    EXPECT_EQ(titleSwp.y + titleSwp.cy, frameSwp.cy - border);   // title bar at the top
    EXPECT_EQ(menuSwp.y + menuSwp.cy, titleSwp.y);               // the menu bar under it
    // The bar spans the inside of the frame, with one border left out on each side.
    EXPECT_EQ(menuSwp.cx, frameSwp.cx - 2 * border);
    // The dialog grew upwards by the menu bar; its items kept their places under the bar.
    EXPECT_EQ(frameSwp.cy, before.cy + WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    EXPECT_EQ(frameSwp.y, before.y);
    WinQueryWindowPos(item, &itemSwp);
    EXPECT_EQ(itemSwp.y, itemBefore.y);
    // The menu is already counted in the frame's height, so the same message must not add
    // SV_CYMENU a second time.
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), nullptr);   // once only
    WinQueryWindowPos(frame, &frameSwp);
    EXPECT_EQ(frameSwp.cy, before.cy + WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    // No menu has the id 77: the fixture registers only id 1.
    EXPECT_EQ(WinLoadMenu(frame, NULLHANDLE, 77), NULLHANDLE);

    static const ULONG iconPixels[4] = { 0xff0000, 0x00ff00, 0x0000ff, 0xffffff };
    // Static, so the address given to ResRegisterPointer stays good after the test returns.
    static const PointerTemplate icon { 105, 2, 2, iconPixels };
    ASSERT_TRUE(ResRegisterPointer(&icon));
    HPOINTER pointer = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 105);
    ASSERT_NE(pointer, NULLHANDLE);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 106), NULLHANDLE);
    EXPECT_TRUE(WinSendMsg(frame, WM_SETICON, MPFROMLONG(pointer), nullptr));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(frame, WM_QUERYICON, nullptr, nullptr)), pointer);
    EXPECT_TRUE(WinDestroyPointer(pointer));

    // A plain frame with a client hands WM_CLOSE to it; unhandled there it ends the loop.
    FRAMECDATA data { sizeof(FRAMECDATA), FCF_TITLEBAR, 0, 0 };
    HWND plain = WinCreateWindow(
        HWND_DESKTOP, WC_FRAME, "Plain", WS_VISIBLE, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 0, &data, nullptr);
    // Created with no size at all: the frame gives the client its place when WM_UPDATEFRAME lays
    // it out.
    HWND client = MakeChild(plain, FID_CLIENT, 0, 0, 0, 0);
    WinSendMsg(plain, WM_UPDATEFRAME, nullptr, nullptr);
    SWP clientSwp;
    WinQueryWindowPos(client, &clientSwp);
    // The plain frame has a title bar but no border flag, so of its 100 pixels only the title
    // bar's height is taken off.
    EXPECT_EQ(clientSwp.cy, 100 - WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
    // Leaves only what WM_CLOSE sets off in the record.
    ClearRecorded();
    WinSendMsg(plain, WM_CLOSE, nullptr, nullptr);
    EXPECT_EQ(RecordedNumbers(client, WM_CLOSE, WM_CLOSE).size(), 1u);
    QMSG message;
    // FALSE means WM_QUIT: the client passed WM_CLOSE on to the default processing, which posted
    // it.
    EXPECT_FALSE(WinGetMsg(hab, &message, NULLHANDLE, 0, 0));
}

TEST_F(Dialogs, UnknownTemplatesAndClassesLoadNothing)
{
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 999, nullptr), NULLHANDLE);
    // The error id is in the low 16 bits; the high half, which holds the severity, is masked off.
    EXPECT_EQ(WinGetLastError(hab) & 0xffff, ULONG(PMERR_RESOURCE_NOT_FOUND));
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 999, nullptr), ULONG(DID_ERROR));
    // The template itself can be found and only its item's class is unknown, so the error expected
    // is PMERR_INVALID_CLASS and not the missing resource of the case above.
    static const DialogItemTemplate broken[]
        = { { "NoSuchClass", "", 1, 0, 0, 1, 1, WS_VISIBLE, nullptr, 0, 0, nullptr } };
    static const DialogTemplate brokenDialog { 300, "", 0, 0, 10, 10, 0, 0, nullptr, broken, 1 };
    ResRegisterDialog(&brokenDialog);
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 300, nullptr), NULLHANDLE);
    EXPECT_EQ(WinGetLastError(hab) & 0xffff, ULONG(PMERR_INVALID_CLASS));
    // The test keeps no window of its own, so the desktop must have no child left.
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE);   // the half-made dialog is gone
}

// The start-up dialog of a server, run modally and ended by a click on its button.
TEST_F(Dialogs, AClickOnTheButtonEndsTheModalDialog)
{
    // WM_INITDLG comes before the modal loop, so the click is put off by a posted message. Once
    // the loop delivers it, the button is clicked, TestButtonProc posts WM_COMMAND to its owner,
    // and the dialog is dismissed with 42.
    struct Startup {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_INITDLG) {
                WinPostMsg(hwnd, WM_USER + 7, nullptr, nullptr);   // click once the loop runs
                return nullptr;
            }
            if (msg == WM_USER + 7) {
                HWND button = WinWindowFromID(hwnd, ID_BUTTON);
                SWP swp;
                WinQueryWindowPos(button, &swp);
                // The position is relative to the button: at 80 x 28 pixels the click lands on
                // (40, 14), its middle.
                pmtest::click(button, 1, swp.cx / 2, swp.cy / 2);
                return nullptr;
            }
            if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == ID_BUTTON) {
                seen.messages.push_back(SHORT1FROMMP(mp2));
                WinDismissDlg(hwnd, 42);
                return nullptr;
            }
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, Startup::Proc, NULLHANDLE, 200, nullptr), 42u);
    // This procedure doesn't log through StartupDlgProc, so the list holds just the source of the
    // one command.
    EXPECT_EQ(seen.messages, (std::vector<ULONG> { CMDSRC_PUSHBUTTON }));
}

namespace {

// A list box stand-in that answers the item messages the test driver reads.
MRESULT EXPENTRY TestListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    static const char* const items[] = { "first line", "second" };
    switch (msg) {
    case LM_QUERYITEMCOUNT: return MRFROMSHORT(2);
    // The length leaves out the terminating null: 10 for the first item, 6 for the second. The
    // index is used as it comes, so it must be 0 or 1.
    case LM_QUERYITEMTEXTLENGTH: return MRFROMSHORT(std::strlen(items[SHORT1FROMMP(mp1)]));
    case LM_QUERYITEMTEXT: {
        const char* item = items[SHORT1FROMMP(mp1)];
        size_t size = SHORT2FROMMP(mp1);
        // The size in the high half of mp1 includes the terminating null and must be at least 1.
        // strncpy writes no null when the text fills the buffer, hence the line after it. With
        // size 6, "first line" is copied as "first " and its sixth character overwritten, which
        // leaves "first" and returns 5.
        std::strncpy(static_cast<char*>(mp2), item, size);
        static_cast<char*>(mp2)[size - 1] = '\0';
        return MRFROMSHORT(std::strlen(static_cast<char*>(mp2)));
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

TEST_F(Dialogs, ItemsAreReachedByIdAndTheDriverReadsThem)
{
    WinRegisterClass(hab, "TestList", TestListProc, 0, 0);
    static const DialogItemTemplate items[] = {
        { "TestList", "", 101, 12, 58, 166, 30, WS_VISIBLE, nullptr, 0, 0, nullptr },
        { "Recorder", "", 104, 45, 112, 45, 8, WS_VISIBLE, nullptr, 0, 0, nullptr },
    };
    static const DialogTemplate dialog { 400, "Items", 0, 0, 190, 150, 0, 0, nullptr, items, 2 };
    ResRegisterDialog(&dialog);
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 400, nullptr);
    ASSERT_NE(hwnd, NULLHANDLE);
    // Goes through the driver's helpers, which read the list by the messages TestListProc answers.
    EXPECT_EQ(pmtest::listItems(pmtest::findWindow(hwnd, 101)),
        (std::vector<std::string> { "first line", "second" }));
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(hwnd, 101, LM_QUERYITEMCOUNT, nullptr, nullptr)), 2u);
    ASSERT_TRUE(WinSetDlgItemText(hwnd, 104, "12"));
    char text[8];
    EXPECT_EQ(WinQueryDlgItemText(hwnd, 104, sizeof text, text), 2u);
    EXPECT_STREQ(text, "12");
    // The buffer still holds "12" here, so the empty string checked next shows that a failed query
    // clears it.
    EXPECT_EQ(WinQueryDlgItemText(hwnd, 999, sizeof text, text), 0u);
    EXPECT_STREQ(text, "");

    // A changed parameter tells the window and reaches windows that inherit it.
    HWND value = WinWindowFromID(hwnd, 104);
    ClearRecorded();
    LONG red = 0x800000;
    // Set on the dialog only. The query that follows starts at the child, which has no colour of
    // its own, and must find this one through inheritance.
    ASSERT_TRUE(WinSetPresParam(hwnd, PP_FOREGROUNDCOLOR, sizeof red, &red));
    LONG got = 0;
    EXPECT_EQ(
        WinQueryPresParam(value, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, nullptr, sizeof got, &got, 0),
        4u);
    EXPECT_EQ(got, red);
    ASSERT_TRUE(WinSetPresParam(value, PP_FOREGROUNDCOLOR, sizeof red, &red));
    // The record covers both settings, so a single message means the child hears of its own change
    // and not of the one made to the dialog.
    EXPECT_EQ(RecordedNumbers(value, WM_PRESPARAMCHANGED, WM_PRESPARAMCHANGED).size(), 1u);
}

TEST_F(Dialogs, AModalDialogTakesTheFocusAndGivesItBackToItsOwnersItem)
{
    // Static, because a local class's member function can't use the test's ordinary locals.
    static USHORT focusInside;
    HWND owner = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, StartupDlgProc, NULLHANDLE, 200, nullptr);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(owner, ID_BUTTON));
    struct Modal {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_INITDLG)
                WinPostMsg(hwnd, WM_USER + 8, nullptr, nullptr);
            // The focus is read from a posted message and not in WM_INITDLG, since it moves into
            // this hidden dialog only once the modal loop has shown it.
            if (msg == WM_USER + 8) {
                focusInside = WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
                WinDismissDlg(hwnd, 5);
            }
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    // Template 100 is not visible: the modal loop shows it and moves the focus into it.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, Modal::Proc, NULLHANDLE, 100, nullptr), 5u);
    // The dialog's one item has no WS_TABSTOP, yet it is expected to get the focus.
    EXPECT_EQ(focusInside, ID_TEXT);
    // Given back to the owner, the focus goes on to the item of it that had it.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(owner, ID_BUTTON));
    // Takes the focus away altogether first, so that the frame has to remember its item without a
    // dialog handing the focus back.
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    WinSetFocus(HWND_DESKTOP, owner);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(owner, ID_BUTTON));
}
