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
        WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL, INSTALL_FONT, 0, 0, nullptr },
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

// The icon: a dark blue box on pale grey with a white arrow pointing into it, 32 x 32 pixels,
// bottom row first.
constexpr LONG ICON_SIZE = 32;
constexpr ULONG ICON_BACKGROUND = 0xCCCCCC;
constexpr ULONG ICON_BOX = 0x000080;
constexpr ULONG ICON_ARROW = 0xFFFFFF;

constexpr ULONG iconPixel(LONG x, LONG y)
{
    bool inBox = x >= 4 && x < 28 && y >= 3 && y < 19;
    bool inShaft = x >= 14 && x < 18 && y >= 12 && y < 29;
    bool inHead = y >= 6 && y < 12 && x >= 9 + (12 - y) && x < 23 - (12 - y);
    if (inShaft || inHead)
        return ICON_ARROW;
    return inBox ? ICON_BOX : ICON_BACKGROUND;
}

struct IconPixels {
    ULONG pixels[ICON_SIZE * ICON_SIZE];
};

constexpr IconPixels makeIcon()
{
    IconPixels icon {};
    for (LONG y = 0; y < ICON_SIZE; ++y)
        for (LONG x = 0; x < ICON_SIZE; ++x)
            icon.pixels[y * ICON_SIZE + x] = iconPixel(x, y);
    return icon;
}

constexpr IconPixels iconPixels = makeIcon();
const PointerTemplate mainIcon = { INSTALL_POINTER_MAIN, ICON_SIZE, ICON_SIZE, iconPixels.pixels };

}

void InstallRegisterResources()
{
    ResRegisterDialog(&mainDialog);
    ResRegisterMenu(&mainMenu);
    ResRegisterPointer(&mainIcon);
}
