// resources.cpp: the talk server's dialog and menu templates: the main window (100), the
// start-up dialog (200) and the main window's menu (1). Positions are dialog units from the
// bottom-left corner.
#include "TalkWindow.h"

#include "vlpmctl.h"
#include "vlui.h"

namespace {

// Point size and face name: 8-point Helv.
constexpr const char* TALK_FONT = "8.Helv";
constexpr ULONG BLACK = DLG_RGB(0, 0, 0);
constexpr ULONG DARK_RED = DLG_RGB(0x80, 0, 0);
// Captions are left-aligned and the changing values centred; apart from that the two styles are
// the same.
constexpr ULONG LABEL = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
constexpr ULONG VALUE = WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER;
constexpr ULONG GROUP = WS_VISIBLE | SS_GROUPBOX;
// LS_NOADJUSTPOS keeps a list at exactly the height given instead of fitting it to whole lines, so
// it stays inside its group box. LS_HORZSCROLL lets long lines be scrolled sideways.
constexpr ULONG LOG_LIST = WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS;

// Lists and values come before the group boxes that frame them, so they lie on top.
const DialogItemTemplate mainItems[] = {
    { WC_LISTBOX, "", 101, 12, 58, 166, 30, LOG_LIST, TALK_FONT, 0, 0, nullptr },
    { WC_STATIC, "Current", 0, 11, 121, 30, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "0", 102, 45, 121, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_STATIC, "Maximum", 0, 94, 121, 35, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "0", 103, 132, 121, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_STATIC, "Total", 0, 11, 112, 30, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "0", 104, 45, 112, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_STATIC, "Network", 0, 94, 112, 35, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "0", 106, 132, 112, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_STATIC, "Uplink", 0, 11, 102, 30, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "No", 107, 45, 102, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_STATIC, "Downlinks", 0, 94, 102, 35, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "0", 108, 132, 102, 45, 8, VALUE, TALK_FONT, DARK_RED, 0, nullptr },
    { WC_LISTBOX, "", 105, 12, 9, 166, 33, LOG_LIST, TALK_FONT, 0, 0, nullptr },
    { WC_STATIC, "Status Log", 0, 7, 53, 177, 44, GROUP, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "Connection Statistics", 0, 7, 100, 177, 37, GROUP, TALK_FONT, BLACK, 0, nullptr },
    { WC_STATIC, "Connected People", 0, 7, 5, 177, 45, GROUP, TALK_FONT, BLACK, 0, nullptr },
};

// Has no WS_VISIBLE, so loading it shows nothing; the window appears when showMainWindow is
// called, and stays hidden if startHidden is set. The item count is computed from the array, so an
// added item needs no other change here.
const DialogTemplate mainDialog = {
    100,
    "VLTalk Server",
    14,
    44,
    190,
    150,
    FS_DLGBORDER,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER,
    TALK_FONT,
    mainItems,
    sizeof mainItems / sizeof mainItems[0],
};

// The blink control is the first item with id 201, so messages sent to item 201 reach it; the
// Exit button's WM_COMMAND carries 201 too.
const DialogItemTemplate startupItems[] = {
    { UIBLINKCLASS, "", 201, 9, 23, 58, 13, WS_VISIBLE, TALK_FONT, 0, 0, nullptr },
    { WC_STATIC, "TCP/IP Network", 0, 71, 25, 50, 8, LABEL, TALK_FONT, BLACK, 0, nullptr },
    { WC_BUTTON, "Exit", 201, 45, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, TALK_FONT, 0, 0,
        nullptr },
};

// Unlike the main dialog it is visible as soon as it is loaded. Its frame has no system menu,
// which leaves the Exit button as the control for leaving during start-up.
const DialogTemplate startupDialog = {
    200,
    "VLTalk Server Initializing",
    6,
    98,
    130,
    43,
    WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER,
    TALK_FONT,
    startupItems,
    sizeof startupItems / sizeof startupItems[0],
};

// The id 2 is what MainDlgProc compares with ID_EXIT when WM_COMMAND arrives. The tilde marks the
// letter after it as the keyboard mnemonic.
const MenuItemTemplate fileItems[] = {
    { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 },
};

// The submenu refers to its items by address and count, so fileItems has to be defined first.
const MenuItemTemplate menuItems[] = {
    { "~File", 1, MIS_TEXT | MIS_SUBMENU, 0, fileItems, sizeof fileItems / sizeof fileItems[0] },
};

// The leading 1 is the id that MainDlgProc passes to WinLoadMenu; it is separate from the id 1 of
// the File item.
const MenuTemplate mainMenu = { 1, menuItems, sizeof menuItems / sizeof menuItems[0] };

}   // namespace

// Must run before the first dialog is loaded, since WinLoadDlg, WinDlgBox and WinLoadMenu are
// given just the numbers 100, 200 and 1. The templates are passed by address and have static
// storage, so the pointers stay valid until the program ends.
void TalkRegisterResources()
{
    ResRegisterDialog(&mainDialog);
    ResRegisterDialog(&startupDialog);
    ResRegisterMenu(&mainMenu);
}
