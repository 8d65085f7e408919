// WinPaint.cpp: update areas. A window whose update area is not empty gets WM_PAINT once its
// queue has nothing else; painting (WinBeginPaint) accepts the area. Handles are checked
// here; the rules live in pm::Desktop.
#include "Desktop.h"
#include "Paint.h"
#include "ThreadState.h"

namespace {

gpi::Rect pmRectFrom(const RECTL& r) { return { r.xLeft, r.yBottom, r.xRight, r.yTop }; }

}

namespace pm {

void paintNothing(HWND hwnd)
{
    Desktop& desktop = Desktop::instance();
    LockHolder held(desktop.lock);
    if (Window* window = desktop.find(hwnd))
        window->update = {};
}

}

BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (!desktop.isShowing(*window))
        return TRUE;   // nothing of it shows, so nothing needs painting
    desktop.invalidate(*window, prcl ? pmRectFrom(*prcl) : window->bounds(), fIncludeChildren);
    return TRUE;
}

BOOL APIENTRY WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    desktop.validate(*window, prcl ? pmRectFrom(*prcl) : window->bounds(), fIncludeChildren);
    return TRUE;
}

BOOL APIENTRY WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (prcl)
        *prcl
            = RECTL { window->update.left, window->update.bottom, window->update.right, window->update.top };
    return !window->update.isEmpty();
}
