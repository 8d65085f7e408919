// resources.cpp: the echo server's dialog and menu templates, registered under their ids so
// WinLoadDlg and WinLoadMenu find them. Positions and sizes are in dialog units.
#include "EchoWindows.h"
#include "vlpmctl.h"
#include "vlui.h"

namespace {

constexpr PCSZ ECHO_FONT = "8.Helv";
constexpr ULONG ECHO_BLACK = DLG_RGB(0, 0, 0);

const DialogItemTemplate mainItems[] = {
    { WC_STATIC, "Status Log", 0xffff, 7, 5, 177, 76, WS_VISIBLE | SS_GROUPBOX, ECHO_FONT, 0, 0, nullptr },
    { WC_LISTBOX, "", ECHO_ID_STATUSLOG, 12, 9, 166, 63, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, ECHO_FONT,
        0, 0, nullptr },
};

const DialogTemplate mainDialog = {
    ECHO_DLG_MAIN,
    "VLPages Server",
    31,
    62,
    191,
    95,
    FS_DLGBORDER,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
    ECHO_FONT,
    mainItems,
    sizeof mainItems / sizeof mainItems[0],
};

// The blink control comes first, so messages for item 201 reach it rather than the button
// that shares its id.
const DialogItemTemplate startupItems[] = {
    { UIBLINKCLASS, "", ECHO_ID_BLINK, 8, 21, 57, 12, WS_VISIBLE, nullptr, 0, 0, nullptr },
    { WC_STATIC, "TCP/IP Network", 0xffff, 72, 23, 50, 8, WS_VISIBLE | SS_TEXT, nullptr, ECHO_BLACK, 0,
        nullptr },
    { WC_BUTTON, "Exit", ECHO_ID_BLINK, 45, 3, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr, 0, 0,
        nullptr },
};

const DialogTemplate startupDialog = {
    ECHO_DLG_STARTUP,
    "VLPages Server Initializing",
    6,
    105,
    130,
    37,
    WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER,
    nullptr,
    startupItems,
    sizeof startupItems / sizeof startupItems[0],
};

const MenuItemTemplate fileItems[] = {
    { "~Exit...", ECHO_ID_EXIT, MIS_TEXT, 0, nullptr, 0 },
};

const MenuItemTemplate barItems[] = {
    { "~File", ECHO_ID_FILE, MIS_TEXT | MIS_SUBMENU, 0, fileItems, sizeof fileItems / sizeof fileItems[0] },
};

const MenuTemplate mainMenu = { ECHO_MENU_MAIN, barItems, sizeof barItems / sizeof barItems[0] };

}

void EchoRegisterResources()
{
    ResRegisterDialog(&mainDialog);
    ResRegisterDialog(&startupDialog);
    ResRegisterMenu(&mainMenu);
}
