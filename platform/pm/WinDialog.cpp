// WinDialog.cpp: dialogs from registered templates, modal dialog loops, default dialog
// processing, dialog items, dialog units and menus from templates. A dialog is a frame whose
// procedure is the dialog procedure; its items are children of the frame, the first item on
// top. Dialog units come from the system font's character cell, whatever font a dialog draws
// in: a quarter of its average character width across and an eighth of its height up. A
// dialog's template size is the area its items share; a title bar is added above it.
#include "Desktop.h"
#include "PresParams.h"
#include "Resources.h"
#include "ThreadState.h"
#include "controls/DialogNavigation.h"
#include "gpi/GpiCore.h"

namespace {

struct DialogUnits {
    LONG charWidth = 0;
    LONG charHeight = 0;
};

// The system font: bold Helv of 10 points, a cell of 8 x 16 pixels, so 2 x 2 pixels a unit.
constexpr PCSZ DLG_SYSTEM_FONT = "10.System Proportional";

DialogUnits dlgUnits()
{
    gpi::FontMetricsInfo metrics;
    if (!gpi::queryFontMetrics(DLG_SYSTEM_FONT, metrics) || metrics.averageCharWidth <= 0
        || metrics.maxBaselineExtent <= 0)
        return { 4, 8 };   // no font at all: one pixel per unit
    return { metrics.averageCharWidth, metrics.maxBaselineExtent };
}

LONG dlgAcross(LONG units, const DialogUnits& scale) { return units * scale.charWidth / 4; }
LONG dlgUp(LONG units, const DialogUnits& scale) { return units * scale.charHeight / 8; }

// True when the focus window is the dialog or lies inside it.
bool dlgHasFocus(HWND hwndDlg)
{
    for (HWND at = WinQueryFocus(HWND_DESKTOP); at && at != HWND_DESKTOP;
         at = WinQueryWindow(at, QW_PARENT)) {
        if (at == hwndDlg)
            return true;
    }
    return false;
}

HWND dlgCreateItem(HWND hwndDlg, const DialogItemTemplate& item, const DialogUnits& units)
{
    pm::PresParamBlock params;
    if (item.font)
        params.addText(PP_FONTNAMESIZE, item.font);
    if (item.foreground)
        params.addLong(PP_FOREGROUNDCOLOR, static_cast<LONG>(item.foreground & 0xffffff));
    if (item.background)
        params.addLong(PP_BACKGROUNDCOLOR, static_cast<LONG>(item.background & 0xffffff));
    return WinCreateWindow(hwndDlg, item.className, item.text, item.style, dlgAcross(item.x, units),
        dlgUp(item.y, units), dlgAcross(item.cx, units), dlgUp(item.cy, units), hwndDlg, HWND_BOTTOM, item.id,
        item.controlData, params.data());
}

}

HWND APIENTRY WinLoadDlg(
    HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg, PVOID pCreateParams)
{
    const DialogTemplate* dialog = pm::findDialogTemplate(idDlg);
    if (!dialog)
        return pm::failWith(PMERR_RESOURCE_NOT_FOUND);
    std::string font = dialog->font ? dialog->font : "8.Helv";
    DialogUnits units = dlgUnits();
    LONG titleBar = (dialog->frameFlags & FCF_TITLEBAR) ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) : 0;
    FRAMECDATA frame { sizeof(FRAMECDATA), dialog->frameFlags, 0, static_cast<USHORT>(idDlg) };
    pm::PresParamBlock params;
    params.addText(PP_FONTNAMESIZE, font);
    HWND hwnd = WinCreateWindow(hwndParent, WC_FRAME, dialog->title, dialog->style & ~WS_VISIBLE,
        dlgAcross(dialog->x, units), dlgUp(dialog->y, units), dlgAcross(dialog->cx, units),
        dlgUp(dialog->cy, units) + titleBar, hwndOwner, HWND_TOP, idDlg, &frame, params.data());
    if (!hwnd)
        return NULLHANDLE;
    pm::Desktop::instance().makeDialog(hwnd);
    WinSubclassWindow(hwnd, pfnDlgProc ? pfnDlgProc : WinDefDlgProc);
    HWND focus = NULLHANDLE;
    for (ULONG i = 0; i < dialog->itemCount; ++i) {
        const DialogItemTemplate& item = dialog->items[i];
        HWND child = dlgCreateItem(hwnd, item, units);
        if (!child) {
            ERRORID why = WinGetLastError(NULLHANDLE);
            WinDestroyWindow(hwnd);   // a dialog is whole or not at all
            return pm::failWith(why & 0xffff);
        }
        if (!focus || (!(WinQueryWindowULong(focus, QWL_STYLE) & WS_TABSTOP) && (item.style & WS_TABSTOP)))
            focus = child;
    }
    pm::Desktop::instance().setDialogFirstItem(hwnd, focus);
    MRESULT focusTaken = WinSendMsg(hwnd, WM_INITDLG, MPFROMHWND(focus), pCreateParams);
    if (!WinIsWindow(NULLHANDLE, hwnd))
        return NULLHANDLE;   // the dialog ended itself while it started
    if (dialog->style & WS_VISIBLE) {
        WinShowWindow(hwnd, TRUE);
        if (!focusTaken && focus)
            WinSetFocus(HWND_DESKTOP, focus);
    }
    return hwnd;
}

ULONG APIENTRY WinProcessDlg(HWND hwndDlg)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    if (!desktop.ownWindow(hwndDlg)) {
        pm::failWith(PMERR_INVALID_HWND);
        return DID_ERROR;
    }
    pm::ThreadState& thread = pm::thisThread();
    HWND firstItem = desktop.restartDialog(hwndDlg);
    // The owner takes no input while its modal dialog runs.
    HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    bool ownerDisabled = owner && WinIsWindowEnabled(owner) && WinEnableWindow(owner, FALSE);
    WinShowWindow(hwndDlg, TRUE);
    if (!dlgHasFocus(hwndDlg))
        WinSetFocus(HWND_DESKTOP, firstItem ? firstItem : hwndDlg);   // keys go to the dialog now
    ULONG result = DID_ERROR;
    QMSG message;
    while (!desktop.dialogOver(hwndDlg, result)) {
        if (!WinGetMsg(thread.hab, &message, NULLHANDLE, 0, 0)) {
            // The thread is asked to end: the dialog ends too, and so does the loop outside it.
            WinPostQueueMsg(thread.queue->handle(), WM_QUIT, message.mp1, message.mp2);
            result = DID_ERROR;
            break;
        }
        WinDispatchMsg(thread.hab, &message);
    }
    if (ownerDisabled && WinIsWindow(NULLHANDLE, owner))
        WinEnableWindow(owner, TRUE);
    if (owner && WinIsWindow(NULLHANDLE, owner) && (!WinQueryFocus(HWND_DESKTOP) || dlgHasFocus(hwndDlg)))
        WinSetFocus(HWND_DESKTOP, owner);
    return result;
}

ULONG APIENTRY WinDlgBox(
    HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams)
{
    HWND hwnd = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!hwnd)
        return DID_ERROR;
    ULONG result = WinProcessDlg(hwnd);
    if (WinIsWindow(NULLHANDLE, hwnd))
        WinDestroyWindow(hwnd);
    return result;
}

BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    if (!desktop.ownWindow(hwndDlg))
        return pm::failWith(PMERR_INVALID_HWND);
    desktop.dismissDialog(hwndDlg, usResult);
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

namespace {

// The child of the dialog that holds the focus or holds the window that does; 0 when the focus
// is elsewhere.
HWND dlgControlWithFocus(HWND hwndDlg)
{
    for (HWND hwnd = WinQueryFocus(HWND_DESKTOP); hwnd; hwnd = WinQueryWindow(hwnd, QW_PARENT))
        if (WinQueryWindow(hwnd, QW_PARENT) == hwndDlg)
            return hwnd;
    return NULLHANDLE;
}

}

MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: return MRFROMSHORT(FALSE);
    case WM_COMMAND: WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1)); return nullptr;
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    case WM_CHAR: {
        USHORT flags = SHORT1FROMMP(mp1);
        bool escape = (flags & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC;
        bool frameKey = (flags & KC_VIRTUALKEY) && (flags & KC_ALT)
            && (SHORT2FROMMP(mp2) == VK_F4 || SHORT2FROMMP(mp2) == VK_SPACE);
        if (frameKey) {
            PFNWP frame = pm::Desktop::instance().classProcedure(hwndDlg);
            return frame ? frame(hwndDlg, msg, mp1, mp2) : nullptr;
        }
        if (escape && !(flags & KC_KEYUP)) {
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            return MRFROMSHORT(TRUE);
        }
        // A key that a control of the dialog left alone: Tab, Backtab, the arrows, Enter and
        // mnemonics move on from the control that holds the focus.
        if (controls::navHandleKey(dlgControlWithFocus(hwndDlg), mp1, mp2))
            return MRFROMSHORT(TRUE);
        return MRFROMSHORT(escape);   // keys stop at the dialog
    }
    }
    // Everything else is the frame's business.
    PFNWP frame = pm::Desktop::instance().classProcedure(hwndDlg);
    return frame ? frame(hwndDlg, msg, mp1, mp2) : nullptr;
}

MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) {
        pm::failWith(PMERR_INVALID_HWND);
        return nullptr;
    }
    return WinSendMsg(item, msg, mp1, mp2);
}

BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item ? WinSetWindowText(item, pszText) : pm::failWith(PMERR_INVALID_HWND);
}

ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer)
{
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) {
        if (pchBuffer && cchBufferMax > 0)
            pchBuffer[0] = '\0';
        return pm::failWith(PMERR_INVALID_HWND);
    }
    return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

BOOL APIENTRY WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords)
{
    if (!pm::Desktop::instance().isWindow(hwndDlg))
        return pm::failWith(PMERR_INVALID_HWND);
    if (!prgwptl)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    DialogUnits units = dlgUnits();
    for (ULONG i = 0; i < cwpt; ++i) {
        POINTL& point = prgwptl[i];
        if (fCalcWindowCoords) {
            point = POINTL { dlgAcross(point.x, units), dlgUp(point.y, units) };
        } else {
            point = POINTL { point.x * 4 / units.charWidth, point.y * 8 / units.charHeight };
        }
    }
    return TRUE;
}

HWND APIENTRY WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu)
{
    const MenuTemplate* menu = pm::findMenuTemplate(idMenu);
    if (!menu)
        return pm::failWith(PMERR_RESOURCE_NOT_FOUND);
    // The menu control builds its items from the template it gets as control data.
    return WinCreateWindow(hwndFrame, WC_MENU, "", MS_ACTIONBAR | WS_VISIBLE, 0, 0, 0, 0, hwndFrame, HWND_TOP,
        FID_MENU, const_cast<MenuTemplate*>(menu), nullptr);
}
