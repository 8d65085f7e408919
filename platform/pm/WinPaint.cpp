// WinPaint.cpp: update areas, painting and presentation spaces of windows. A window's space
// draws into its frame's surface at the window's place, clipped to the window and its
// ancestors and leaving its visible children alone. Handles are checked here; what a window
// may touch comes from pm::Desktop::canvasOf.
#include "Desktop.h"
#include "Paint.h"
#include "PresParams.h"
#include "ThreadState.h"
#include "gpi/GpiCore.h"

#include <map>

namespace {

gpi::Rect pmRectFrom(const RECTL& r) { return { r.xLeft, r.yBottom, r.xRight, r.yTop }; }

// A space handed out by WinBeginPaint or WinGetPS, until its WinEndPaint or WinReleasePS.
struct OpenSpace {
    HWND frame = NULLHANDLE;
    gpi::Rect clip;   // in the frame's surface
};

pm::Lock spacesLock;
std::map<HPS, OpenSpace> openSpaces;

// Windows that show nowhere draw into this: their clip is empty, so it is never written.
gpi::Surface& nowhere()
{
    static gpi::Surface surface;
    return surface;
}

enum class Area { Update, Whole };

HPS pmOpenSpace(HWND hwnd, Area area, gpi::Rect* painted)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::Window* window = desktop.ownWindow(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    pm::LockHolder held(desktop.lock);
    gpi::Rect part = window->bounds();
    if (area == Area::Update) {
        part = window->update.intersectedWith(window->bounds());
        window->update = {};
    }
    if (painted)
        *painted = part;
    pm::Desktop::Canvas canvas = desktop.canvasOf(*window);
    gpi::PSDefaults defaults = pm::psDefaultsOf(desktop, *window);
    defaults.excluded = canvas.excluded;
    gpi::Surface* target = &nowhere();
    gpi::Rect clip;
    if (canvas.frame && canvas.frame->surface) {
        target = canvas.frame->surface.get();
        clip = canvas.clip.intersectedWith(part.offsetBy(canvas.origin.x, canvas.origin.y));
    }
    HPS hps = gpi::openWindowPS(*target, canvas.origin, clip, defaults);
    if (hps == NULLHANDLE)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    pm::LockHolder spacesHeld(spacesLock);
    openSpaces[hps] = OpenSpace { canvas.frame ? canvas.frame->handle : NULLHANDLE, clip };
    return hps;
}

BOOL pmCloseSpace(HPS hps)
{
    OpenSpace space;
    {
        pm::LockHolder spacesHeld(spacesLock);
        auto found = openSpaces.find(hps);
        if (found == openSpaces.end())
            return pm::failWith(PMERR_INVALID_PARAMETER);
        space = found->second;
        openSpaces.erase(found);
    }
    gpi::closeWindowPS(hps);
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    if (pm::Window* frame = desktop.find(space.frame))
        desktop.noteDrawn(*frame, space.clip);
    return TRUE;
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

// A space of the caller's own is never reused: every paint gets a fresh one.
HPS APIENTRY WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    gpi::Rect painted;
    HPS hps = pmOpenSpace(hwnd, Area::Update, &painted);
    if (hps && prclPaint)
        *prclPaint = RECTL { painted.left, painted.bottom, painted.right, painted.top };
    return hps;
}

BOOL APIENTRY WinEndPaint(HPS hps) { return pmCloseSpace(hps); }

HPS APIENTRY WinGetPS(HWND hwnd) { return pmOpenSpace(hwnd, Area::Whole, nullptr); }

BOOL APIENTRY WinReleasePS(HPS hps) { return pmCloseSpace(hps); }

LONG APIENTRY WinScrollWindow(
    HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip, HRGN, PRECTL prclUpdate, ULONG fs)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::Window* window = desktop.ownWindow(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    pm::LockHolder held(desktop.lock);
    gpi::Rect area
        = prclScroll ? pmRectFrom(*prclScroll).intersectedWith(window->bounds()) : window->bounds();
    if (prclClip)
        area = area.intersectedWith(pmRectFrom(*prclClip));
    // What the move leaves uncovered: a strip on the side the pixels moved away from.
    gpi::Rect exposedX;
    gpi::Rect exposedY;
    if (dx < 0)
        exposedX = { std::max(area.right + dx, area.left), area.bottom, area.right, area.top };
    else if (dx > 0)
        exposedX = { area.left, area.bottom, std::min(area.left + dx, area.right), area.top };
    if (dy < 0)
        exposedY = { area.left, std::max(area.top + dy, area.bottom), area.right, area.top };
    else if (dy > 0)
        exposedY = { area.left, area.bottom, area.right, std::min(area.bottom + dy, area.top) };
    pm::Desktop::Canvas canvas = desktop.canvasOf(*window);
    if (canvas.frame && canvas.frame->surface && !area.isEmpty()) {
        gpi::Rect inSurface = area.offsetBy(canvas.origin.x, canvas.origin.y).intersectedWith(canvas.clip);
        gpi::scrollPixels(*canvas.frame->surface, inSurface, dx, dy);
        desktop.noteDrawn(*canvas.frame, inSurface);
    }
    if (!window->update.isEmpty())
        window->update
            = window->update.unitedWith(window->update.offsetBy(dx, dy)).intersectedWith(window->bounds());
    // Children's pixels moved with the rest: they paint themselves again where they are.
    for (pm::Window* child : window->children) {
        if (child->isVisible() && !child->rect.intersectedWith(area).isEmpty())
            desktop.invalidate(*child, child->bounds(), true);
    }
    gpi::Rect exposed = exposedX.unitedWith(exposedY);
    if (fs & SW_INVALIDATERGN) {
        desktop.invalidate(*window, exposedX, fs & SW_SCROLLCHILDREN);
        desktop.invalidate(*window, exposedY, fs & SW_SCROLLCHILDREN);
    }
    if (prclUpdate)
        *prclUpdate = RECTL { exposed.left, exposed.bottom, exposed.right, exposed.top };
    return exposed.isEmpty() ? RGN_NULL : RGN_RECT;
}
