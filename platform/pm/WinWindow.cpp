// WinWindow.cpp: classes, creating and destroying windows, the tree, window words, position,
// visibility, enabling, text and coordinate mapping. Handles are checked here; the rules live
// in pm::Desktop.
#include "Desktop.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

namespace {

// A window's placement for a query that writes it to out; none, with the error recorded, for a
// handle that names no window or for no out.
std::optional<pm::Desktop::Placement> pmPlacementFor(HWND hwnd, const void* out)
{
    // The lookup runs before the test of out, so a handle that names no window is reported as that
    // even when out is null as well.
    std::optional<pm::Desktop::Placement> placement = pm::Desktop::instance().placement(hwnd);
    if (placement && !out) {
        pm::failWith(PMERR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return placement;
}

}

BOOL APIENTRY WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    // An empty name is refused like a null one. cbWindowData is the number of bytes of window
    // words the class asks for; WC_BUTTON, for one, asks for a single ULONG and keeps its whole
    // state there.
    if (!pszClassName || !*pszClassName || !pfnWndProc)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    return pm::Desktop::instance().registerClass(pszClassName, pfnWndProc, flStyle, cbWindowData);
}

BOOL APIENTRY WinQueryClassInfo(HAB, PCSZ pszClassName, PCLASSINFO pClassInfo)
{
    if (!pszClassName || !pClassInfo)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    auto info = pm::Desktop::instance().classInfo(pszClassName);
    // On either failure the caller's CLASSINFO is left as it was; it is filled only once the class
    // has been found.
    if (!info)
        return pm::failWith(PMERR_INVALID_CLASS);
    *pClassInfo = CLASSINFO { info->style, info->procedure, info->wordBytes };
    return TRUE;
}

PFNWP APIENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::Window* window = desktop.ownWindow(hwnd);
    if (!window || !pfnwp) {
        pm::failWith(PMERR_INVALID_HWND);
        return nullptr;
    }
    // The caller gets back the procedure that was in force before, so that the new one can pass on
    // the messages it does not handle. Null means that nothing was changed.
    return desktop.subclass(*window, pfnwp);
}

HWND APIENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
    LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    if (!pszClass)
        return pm::failWith(PMERR_INVALID_CLASS);
    pm::CreateArgs args;
    args.parent = hwndParent;
    args.className = pszClass;
    // A null name is allowed and stands for empty text, since a std::string must not be built from
    // a null pointer.
    args.text = pszName ? pszName : "";
    args.style = flStyle;
    // Position and size become corner coordinates, with a negative size taken as zero so that the
    // right and top edges never lie before the left and bottom ones. For example, x = 10 with cx =
    // -5 gives a left and a right edge of 10.
    args.rect = { x, y, x + std::max(cx, 0), y + std::max(cy, 0) };
    args.owner = hwndOwner;
    args.insertBehind = hwndInsertBehind;
    args.id = id;
    args.controlData = pCtlData;
    args.presParams = pPresParams;
    return pm::Desktop::instance().createWindow(args);
}

BOOL APIENTRY WinDestroyWindow(HWND hwnd) { return pm::Desktop::instance().destroyWindow(hwnd); }

BOOL APIENTRY WinIsWindow(HAB, HWND hwnd) { return pm::Desktop::instance().isWindow(hwnd); }

HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd) { return pm::Desktop::instance().relative(hwnd, cmd); }

BOOL APIENTRY WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw)
{
    return pm::Desktop::instance().setParent(hwnd, hwndNewParent, fRedraw != FALSE);
}

HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id)
{
    // Window ids are 16 bits wide, so only the low half of id takes part in the search: 0x10005
    // looks for child 5.
    return pm::Desktop::instance().childWithId(hwndParent, static_cast<USHORT>(id));
}

// The desktop goes by a fixed handle, so no lookup is needed and both arguments are ignored.
HWND APIENTRY WinQueryDesktopWindow(HAB, HDC) { return HWND_DESKTOP; }

HWND APIENTRY WinQueryObjectWindow(HWND) { return HWND_OBJECT; }

// ---- Window words ------------------------------------------------------------------------

BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    // Pointers have their own pair of calls because a window keeps them apart from its byte words,
    // one slot per 4-byte word, at their full width.
    return pm::Desktop::instance().setWindowPtr(hwnd, index, p);
}

PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index)
{
    return pm::Desktop::instance().windowPtr(hwnd, index);
}

BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    return pm::Desktop::instance().setWindowULong(hwnd, index, ul);
}

ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index)
{
    return pm::Desktop::instance().windowULong(hwnd, index);
}

BOOL APIENTRY WinSetWindowUShort(HWND hwnd, LONG index, USHORT us)
{
    return pm::Desktop::instance().setWindowUShort(hwnd, index, us);
}

USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index)
{
    return pm::Desktop::instance().windowUShort(hwnd, index);
}

// Changes only the bits set in flMask and keeps the others; bits of flData outside the mask are
// dropped. With a value of 0x16, a mask of 0x06 and data of 0x05, 0x10 is kept and 0x04 added,
// which gives 0x14.
BOOL APIENTRY WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    ULONG value = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (value & ~flMask) | (flData & flMask));
}

// ---- Position, visibility and enabling ----------------------------------------------------

BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    // The placement is in the parent's coordinates, but the answer is in the window's own, so only
    // the size survives: { 10, 20, 110, 70 } is reported as { 0, 0, 100, 50 }.
    std::optional<pm::Desktop::Placement> placement = pmPlacementFor(hwnd, prclDest);
    if (!placement)
        return FALSE;
    *prclDest = RECTL { 0, 0, placement->rect.width(), placement->rect.height() };
    return TRUE;
}

BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    std::optional<pm::Desktop::Placement> placement = pmPlacementFor(hwnd, pswp);
    if (!placement)
        return FALSE;
    // SWP lists its members as flags, cy, cx, y, x, which is why height goes before width and
    // bottom before left below. The z-order is not reported: the insert-behind member is always
    // NULLHANDLE.
    const gpi::Rect& rect = placement->rect;
    // This is the window's own style bit, so a window inside a hidden parent can still report
    // SWP_SHOW.
    ULONG flags = (placement->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    if (placement->style & WS_MINIMIZED)
        flags |= SWP_MINIMIZE;
    if (placement->style & WS_MAXIMIZED)
        flags |= SWP_MAXIMIZE;
    *pswp = SWP { flags, rect.height(), rect.width(), rect.bottom, rect.left, NULLHANDLE, hwnd, 0, 0 };
    return TRUE;
}

BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    gpi::Rect rect { x, y, x + cx, y + cy };
    return pm::Desktop::instance().setWindowPos(hwnd, hwndInsertBehind, rect, fl);
}

BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow)
{
    // The flags ask for neither a move nor a new size, so the empty rectangle is only a filler.
    return pm::Desktop::instance().setWindowPos(hwnd, NULLHANDLE, {}, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    return pm::Desktop::instance().enableWindow(hwnd, fEnable);
}

BOOL APIENTRY WinIsWindowEnabled(HWND hwnd) { return pm::Desktop::instance().isEnabled(hwnd); }

BOOL APIENTRY WinIsWindowVisible(HWND hwnd) { return pm::Desktop::instance().isShowing(hwnd); }

BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable)
{
    return pm::Desktop::instance().enableWindowUpdate(hwnd, fEnable);
}

// ---- Text ----------------------------------------------------------------------------------

BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    // The copy gives the message a writable buffer. It may live on this stack because WinSendMsg
    // returns only after the window procedure has handled the message.
    std::string text = pszText ? pszText : "";
    WNDPARAMS params {};
    params.fsStatus = WPM_TEXT;
    params.cchText = static_cast<ULONG>(text.size());
    params.pszText = text.data();
    // The text goes through the window's procedure, not straight to the desktop, so that a control
    // can react to it; a button, for example, redraws itself.
    return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &params, nullptr) != nullptr;
}

LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer)
{
    if (!pchBuffer || cchBufferMax <= 0)
        return 0;
    // Clearing the buffer first makes the result an empty string when the window does not answer
    // the message.
    std::memset(pchBuffer, 0, static_cast<size_t>(cchBufferMax));
    WNDPARAMS params {};
    params.fsStatus = WPM_TEXT;
    params.cchText = static_cast<ULONG>(cchBufferMax);
    params.pszText = pchBuffer;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr);
    // The last byte is forced to zero so that strlen stays inside the buffer whatever the window
    // procedure wrote. A buffer of 10 thus yields at most 9 characters.
    pchBuffer[cchBufferMax - 1] = '\0';
    return static_cast<LONG>(std::strlen(pchBuffer));
}

LONG APIENTRY WinQueryWindowTextLength(HWND hwnd)
{
    // The zeroed cchText doubles as the answer for a window that does not fill it in.
    WNDPARAMS params {};
    params.fsStatus = WPM_CCHTEXT;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr);
    return static_cast<LONG>(params.cchText);
}

// ---- Coordinates -----------------------------------------------------------------------------

BOOL APIENTRY WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    // One offset serves all the points, because windows differ only by a shift, never by scale. A
    // bad window is reported before a bad array.
    std::optional<gpi::Point> offset = pm::Desktop::instance().offsetBetween(hwndFrom, hwndTo);
    if (!offset)
        return FALSE;
    if (!prgptl || cwpt < 0)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    // The points are changed in place; a count of zero changes nothing and still succeeds.
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += offset->x;
        prgptl[i].y += offset->y;
    }
    return TRUE;
}
