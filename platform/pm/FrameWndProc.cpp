// FrameWndProc.cpp: the procedure of WC_FRAME, the frame window. A frame lays out its frame
// controls (title bar FID_TITLEBAR, menu bar FID_MENU, client FID_CLIENT) inside its border,
// keeps its title in the title bar and its icon, and hands closing to its client. The title
// bar itself is one of the standard controls.
#include "Desktop.h"
#include "SystemClasses.h"
#include "ThreadState.h"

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
        LONG height = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        WinSetWindowPos(title, NULLHANDLE, border, top - height, width, height, move);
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

MRESULT frameSetIcon(HWND hwnd, HPOINTER icon)
{
    return MRFROMSHORT(pm::Desktop::instance().setIcon(hwnd, icon));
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
    case WM_CLOSE:
    case WM_COMMAND: return frameToClient(hwnd, msg, mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}
