// resources.cpp: the installer's dialog and menu templates, registered under their ids so
// WinLoadDlg and WinLoadMenu find them. Positions and sizes are in dialog units.
#include "InstallWindows.h"
#include "vlpmctl.h"

namespace {

constexpr PCSZ INSTALL_FONT = "8.Helv";

// Each group box comes before the controls it holds, as they are laid out on screen.
const DialogItemTemplate mainItems[] = {
    { WC_STATIC, "Target Directory", 0xffff, 5, 95, 180, 24, WS_VISIBLE | SS_GROUPBOX, INSTALL_FONT, 0, 0,
        nullptr },
    { WC_ENTRYFIELD, "", INSTALL_ID_TARGET, 11, 101, 168, 8,
        WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL, INSTALL_FONT, 0, 0, nullptr },
    { WC_BUTTON, "Install", INSTALL_ID_INSTALL, 75, 81, 40, 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
        INSTALL_FONT, 0, 0, nullptr },
    { WC_BUTTON, "Create icon on desktop", INSTALL_ID_ICON, 53, 68, 85, 10,
        WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, INSTALL_FONT, 0, 0, nullptr },
    { WC_STATIC, "Status", 0xffff, 5, 4, 180, 62, WS_VISIBLE | SS_GROUPBOX, INSTALL_FONT, 0, 0, nullptr },
    { WC_LISTBOX, "", INSTALL_ID_STATUS, 9, 7, 171, 49, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, INSTALL_FONT,
        0, 0, nullptr },
};

const DialogTemplate mainDialog = {
    INSTALL_DLG_MAIN,
    "Vantorel Installation",
    20,
    74,
    191,
    131,
    WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
    INSTALL_FONT,
    mainItems,
    sizeof mainItems / sizeof mainItems[0],
};

const MenuItemTemplate fileItems[] = {
    { "~Exit...", INSTALL_ID_EXIT, MIS_TEXT, 0, nullptr, 0 },
};

const MenuItemTemplate barItems[] = {
    { "~File", INSTALL_ID_FILE, MIS_TEXT | MIS_SUBMENU, 0, fileItems,
        sizeof fileItems / sizeof fileItems[0] },
};

const MenuTemplate mainMenu = { INSTALL_MENU_MAIN, barItems, sizeof barItems / sizeof barItems[0] };

}

void InstallRegisterResources()
{
    ResRegisterDialog(&mainDialog);
    ResRegisterMenu(&mainMenu);
}
