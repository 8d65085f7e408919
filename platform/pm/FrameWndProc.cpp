// FrameWndProc.cpp: the procedure of WC_FRAME, the frame window. A frame lays out its frame
// controls (system menu FID_SYSMENU, title bar FID_TITLEBAR, minimise button FID_MINMAX, menu
// bar FID_MENU, client FID_CLIENT) inside its border, keeps its title in the title bar and its
// icon, hands closing to its client and carries out the system commands (WM_SYSCOMMAND, also
// from Alt+F4 and Alt+Space). The frame controls themselves are standard controls.
#include "Desktop.h"
#include "SystemClasses.h"
#include "ThreadState.h"
#include "vlpmctl.h"

#include <algorithm>

namespace {

LONG frameBorder(ULONG style)
{
    if (style & FS_DLGBORDER)
        return WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    if (style & FS_SIZEBORDER)
        return WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    if (style & FS_BORDER)
        return WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    return 0;
}

// Title bar on top, the menu bar under it, the client in what is left.
void frameFormat(HWND hwnd)
{
    RECTL rect;
    WinQueryWindowRect(hwnd, &rect);
    LONG border = frameBorder(WinQueryWindowULong(hwnd, QWL_STYLE));
    LONG width = std::max<LONG>(rect.xRight - 2 * border, 0);
    LONG top = rect.yTop - border;
    ULONG move = SWP_MOVE | SWP_SIZE;
    if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR)) {
        // The system menu and the minimise button are squares at its ends.
        LONG height = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        LONG left = border, right = border + width;
        if (HWND menu = WinWindowFromID(hwnd, FID_SYSMENU)) {
            WinSetWindowPos(menu, NULLHANDLE, left, top - height, height, height, move);
            left += height;
        }
        if (HWND minimise = WinWindowFromID(hwnd, FID_MINMAX)) {
            right -= height;
            WinSetWindowPos(minimise, NULLHANDLE, right, top - height, height, height, move);
        }
        WinSetWindowPos(title, NULLHANDLE, left, top - height, std::max<LONG>(right - left, 0), height, move);
        top -= height;
    }
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        LONG height = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
        WinSetWindowPos(menu, NULLHANDLE, border, top - height, width, height, move);
        top -= height;
    }
    if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
        WinSetWindowPos(client, NULLHANDLE, border, border, width, std::max<LONG>(top - border, 0), move);
}

MRESULT frameCreate(HWND hwnd, const FRAMECDATA* data, const CREATESTRUCT* create)
{
    ULONG flags = data ? data->flCreateFlags : 0;
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    if (flags & FCF_DLGBORDER)
        style |= FS_DLGBORDER;
    if (flags & FCF_SIZEBORDER)
        style |= FS_SIZEBORDER;
    if (flags & FCF_BORDER)
        style |= FS_BORDER;
    WinSetWindowULong(hwnd, QWL_STYLE, style);
    pm::Desktop::instance().setFrameFlags(hwnd, flags);
    if (flags & FCF_TITLEBAR) {
        HWND title = WinCreateWindow(hwnd, WC_TITLEBAR, create ? create->pszText : "", WS_VISIBLE, 0, 0, 0, 0,
            hwnd, HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
        if (!title)
            return MRFROMSHORT(TRUE);
        WinSendMsg(title, TBM_SETHILITE, MPFROMSHORT(FALSE), MPVOID);   // lit while the frame is active
        const std::pair<ULONG, std::pair<PCSZ, USHORT>> buttons[]
            = { { FCF_SYSMENU, { WC_SYSMENUBUTTON, FID_SYSMENU } },
                  { FCF_MINBUTTON, { WC_MINBUTTON, FID_MINMAX } } };
        for (const auto& [flag, button] : buttons)
            if ((flags & flag)
                && !WinCreateWindow(hwnd, button.first, "", WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_TOP,
                    button.second, nullptr, nullptr))
                return MRFROMSHORT(TRUE);
    }
    frameFormat(hwnd);
    return nullptr;
}

MRESULT frameSetParams(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const auto* params = static_cast<const WNDPARAMS*>(mp1);
    MRESULT result = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    if (!params || !(params->fsStatus & WPM_TEXT))
        return result;
    if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR))
        WinSetWindowText(title, params->pszText);
    pm::Desktop::instance().retitle(hwnd);
    return result;
}

// The system menu shows the icon.
MRESULT frameSetIcon(HWND hwnd, HPOINTER icon)
{
    bool set = pm::Desktop::instance().setIcon(hwnd, icon);
    if (HWND menu = WinWindowFromID(hwnd, FID_SYSMENU))
        WinInvalidateRect(menu, nullptr, FALSE);
    return MRFROMSHORT(set);
}

MRESULT frameQueryIcon(HWND hwnd) { return MRFROMLONG(pm::Desktop::instance().icon(hwnd)); }

// A dialog's items are placed from its bottom-left corner and sit right under its title bar.
// When a menu bar joins the dialog, the dialog grows upwards by the bar, so the bar covers
// none of them and they keep their places.
MRESULT frameUpdate(HWND hwnd)
{
    bool hasMenu = WinWindowFromID(hwnd, FID_MENU) != NULLHANDLE;
    if (hasMenu && pm::Desktop::instance().dialogGainsMenu(hwnd)) {
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        WinSetWindowPos(
            hwnd, NULLHANDLE, 0, 0, swp.cx, swp.cy + WinQuerySysValue(HWND_DESKTOP, SV_CYMENU), SWP_SIZE);
    }
    frameFormat(hwnd);
    WinInvalidateRect(hwnd, nullptr, TRUE);
    return MRFROMSHORT(TRUE);
}

// The dialog background over what needs painting, and the border raised around it.
MRESULT framePaint(HWND hwnd)
{
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (!hps)
        return nullptr;
    WinFillRect(hps, &update, SYSCLR_DIALOGBACKGROUND);
    if (LONG border = frameBorder(WinQueryWindowULong(hwnd, QWL_STYLE))) {
        RECTL all;
        WinQueryWindowRect(hwnd, &all);
        WinDrawBorder(hps, &all, border, border, SYSCLR_BUTTONDARK, SYSCLR_BUTTONLIGHT, DB_RAISED);
    }
    WinEndPaint(hps);
    return nullptr;
}

MRESULT frameSysCommand(HWND hwnd, USHORT command)
{
    switch (command) {
    case SC_CLOSE: WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID); break;
    case SC_MINIMIZE:
        if (WinWindowFromID(hwnd, FID_MINMAX))
            pm::Desktop::instance().minimise(hwnd);
        break;
    case SC_RESTORE: pm::Desktop::instance().restore(hwnd); break;
    case SC_MOVE:
        if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR))
            WinSendMsg(title, TBM_TRACKMOVE, MPVOID, MPVOID);
        break;
    }
    return nullptr;
}

// Alt+F4 closes the frame, Alt+Space opens its system menu; other keys go to the client.
MRESULT frameChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    USHORT flags = SHORT1FROMMP(mp1);
    if ((flags & KC_ALT) && (flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP)) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_F4:
            WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            return MRFROMSHORT(TRUE);
        case VK_SPACE:
            if (HWND menu = WinWindowFromID(hwnd, FID_SYSMENU)) {
                WinSendMsg(menu, WM_SYSCOMMAND, MPVOID, MPVOID);
                return MRFROMSHORT(TRUE);
            }
            break;
        }
    }
    if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
        return WinSendMsg(client, WM_CHAR, mp1, mp2);
    return MRFROMSHORT(FALSE);
}

MRESULT frameToClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
        return WinSendMsg(client, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

namespace pm {

MRESULT EXPENTRY FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        return frameCreate(hwnd, static_cast<const FRAMECDATA*>(mp1), static_cast<const CREATESTRUCT*>(mp2));
    case WM_SETWINDOWPARAMS: return frameSetParams(hwnd, mp1, mp2);
    case WM_SIZE: frameFormat(hwnd); return nullptr;
    case WM_UPDATEFRAME: return frameUpdate(hwnd);
    case WM_SETICON: return frameSetIcon(hwnd, LONGFROMMP(mp1));
    case WM_QUERYICON: return frameQueryIcon(hwnd);
    case WM_PAINT: return framePaint(hwnd);
    case WM_SYSCOMMAND: return frameSysCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_CHAR: return frameChar(hwnd, mp1, mp2);
    case WM_CLOSE:
    case WM_COMMAND: return frameToClient(hwnd, msg, mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}
