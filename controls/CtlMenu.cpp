// CtlMenu.cpp: the menu helpers: popup menus and submenus built at run time, items appended at
// the end, and the checked and disabled attributes read and changed through the menu's own
// messages. Every function runs on the thread that owns the menu and keeps no state.
#include "vlctrls.h"

namespace {

MENUITEM ctlMenuItemAtEnd(USHORT style, USHORT id, HWND submenu)
{
    MENUITEM item {};
    item.iPosition = MIT_END;
    item.afStyle = style;
    item.afAttribute = 0;
    item.id = id;
    item.hwndSubMenu = submenu;
    item.hItem = 0;
    return item;
}

SHORT ctlMenuInsert(HWND hwndMenu, const MENUITEM& item, PCSZ text)
{
    return static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(const_cast<PSZ>(text)))));
}

// Queries the item's attributes for bit (searching submenus too), then sets or clears it,
// leaving every other attribute as it was.
BOOL ctlMenuSetAttribute(HWND hwndMenu, USHORT id, USHORT bit, bool on)
{
    MPARAM where = MPFROM2SHORT(id, TRUE);
    USHORT queried = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, where, MPFROMSHORT(bit)));
    USHORT values = on ? static_cast<USHORT>(queried | bit) : static_cast<USHORT>(queried & ~bit);
    return LONGFROMMR(WinSendMsg(hwndMenu, MM_SETITEMATTR, where, MPFROM2SHORT(bit, values))) != 0;
}

}

HWND APIENTRY CtlMenuCreatePopup(HWND hwnd, ULONG id)
{
    return WinCreateWindow(hwnd, WC_MENU, "", MS_ACTIONBAR, 0, 0, 0, 0, hwnd, HWND_TOP, id, nullptr, nullptr);
}

SHORT APIENTRY CtlMenuInsertItem(HWND hwndMenu, USHORT id, PCSZ text)
{
    return ctlMenuInsert(hwndMenu, ctlMenuItemAtEnd(MIS_TEXT, id, NULLHANDLE), text);
}

SHORT APIENTRY CtlMenuInsertSeparator(HWND hwndMenu)
{
    return ctlMenuInsert(hwndMenu, ctlMenuItemAtEnd(MIS_SEPARATOR, 0, NULLHANDLE), nullptr);
}

HWND APIENTRY CtlMenuInsertSubmenu(HWND hwndMenu, USHORT id, PCSZ text)
{
    HWND submenu = WinCreateWindow(
        hwndMenu, WC_MENU, "text", WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, id, nullptr, nullptr);
    if (!submenu)
        return NULLHANDLE;
    // A submenu that no item holds would never be reached: it goes when the item cannot be added.
    if (ctlMenuInsert(hwndMenu, ctlMenuItemAtEnd(MIS_SUBMENU | MIS_TEXT, id, submenu), text) == MIT_ERROR) {
        WinDestroyWindow(submenu);
        return NULLHANDLE;
    }
    return submenu;
}

BOOL APIENTRY CtlMenuCascadeSubmenu(HWND hwndMenu, USHORT id, USHORT defaultId)
{
    MENUITEM item {};
    if (!WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), MPFROMP(&item)) || !item.hwndSubMenu)
        return FALSE;
    WinSetWindowBits(item.hwndSubMenu, QWL_STYLE, MS_CONDITIONALCASCADE, MS_CONDITIONALCASCADE);
    return LONGFROMMR(WinSendMsg(item.hwndSubMenu, MM_SETDEFAULTITEMID, MPFROMSHORT(defaultId), MPVOID)) != 0;
}

BOOL APIENTRY CtlMenuCheckItem(HWND hwndMenu, USHORT id)
{
    return ctlMenuSetAttribute(hwndMenu, id, MIA_CHECKED, true);
}

BOOL APIENTRY CtlMenuUncheckItem(HWND hwndMenu, USHORT id)
{
    return ctlMenuSetAttribute(hwndMenu, id, MIA_CHECKED, false);
}

BOOL APIENTRY CtlMenuEnableItem(HWND hwndMenu, USHORT id, LONG enable)
{
    return ctlMenuSetAttribute(hwndMenu, id, MIA_DISABLED, enable == 0);
}

BYTE APIENTRY CtlMenuQueryItemChecked(HWND hwndMenu, USHORT id)
{
    MRESULT attributes
        = WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_CHECKED));
    return (SHORT1FROMMR(attributes) & MIA_CHECKED) ? TRUE : FALSE;
}
