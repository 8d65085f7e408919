// WinPaint.cpp: update areas, painting and presentation spaces of windows. A window's space
// draws into its frame's surface at the window's place, clipped to the window and its
// ancestors and leaving its visible children alone. Handles are checked here; what a window
// may touch is worked out by pm::Desktop.
#include "Desktop.h"
#include "Paint.h"
#include "ThreadState.h"

namespace {

gpi::Rect pmRectFrom(const RECTL& r) { return { r.xLeft, r.yBottom, r.xRight, r.yTop }; }

RECTL pmRectlFrom(const gpi::Rect& r) { return RECTL { r.left, r.bottom, r.right, r.top }; }

std::optional<gpi::Rect> pmAreaFrom(const RECTL* r)
{
    return r ? std::optional<gpi::Rect>(pmRectFrom(*r)) : std::nullopt;
}

}

namespace pm {

void paintNothing(HWND hwnd)
{
    if (HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr))
        WinEndPaint(hps);
}

}

BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    return pm::Desktop::instance().invalidateWindow(hwnd, pmAreaFrom(prcl), fIncludeChildren);
}

BOOL APIENTRY WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    return pm::Desktop::instance().validateWindow(hwnd, pmAreaFrom(prcl), fIncludeChildren);
}

BOOL APIENTRY WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    std::optional<gpi::Rect> update = pm::Desktop::instance().updateArea(hwnd);
    if (!update)
        return FALSE;
    if (prcl)
        *prcl = pmRectlFrom(*update);
    return !update->isEmpty();
}

// A space of the caller's own is never reused: every paint gets a fresh one.
HPS APIENTRY WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    gpi::Rect painted;
    HPS hps = pm::Desktop::instance().openSpace(hwnd, pm::PaintArea::Update, &painted);
    if (hps && prclPaint)
        *prclPaint = pmRectlFrom(painted);
    return hps;
}

BOOL APIENTRY WinEndPaint(HPS hps) { return pm::Desktop::instance().closeSpace(hps); }

HPS APIENTRY WinGetPS(HWND hwnd)
{
    return pm::Desktop::instance().openSpace(hwnd, pm::PaintArea::Whole, nullptr);
}

BOOL APIENTRY WinReleasePS(HPS hps) { return pm::Desktop::instance().closeSpace(hps); }

LONG APIENTRY WinScrollWindow(
    HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip, HRGN, PRECTL prclUpdate, ULONG fs)
{
    pm::Desktop::Scroll scroll { { dx, dy }, pmAreaFrom(prclScroll), pmAreaFrom(prclClip), fs };
    std::optional<gpi::Rect> exposed = pm::Desktop::instance().scroll(hwnd, scroll);
    if (!exposed)
        return RGN_ERROR;
    if (prclUpdate)
        *prclUpdate = pmRectlFrom(*exposed);
    return exposed->isEmpty() ? RGN_NULL : RGN_RECT;
}
