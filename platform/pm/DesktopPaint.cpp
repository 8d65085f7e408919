// DesktopPaint.cpp: update areas and WM_PAINT, where a window's drawing lands in its frame's
// surface, presentation spaces and scrolling, handing drawn frames to the display backend and
// what the test driver reads back. A window's drawing never touches its children; siblings
// above it are left alone when it has WS_CLIPSIBLINGS.
#include "Desktop.h"

#include <algorithm>

namespace pm {

namespace {

    // Windows that show nowhere draw into this: their clip is empty, so it is never written.
    gpi::Surface& nowhere()
    {
        static gpi::Surface surface;
        return surface;
    }

}

void Desktop::invalidate(Window& window, gpi::Rect area, bool children)
{
    // The area is in the window's own coordinates. Cutting it to the bounds also ends the
    // recursion, as a child it does not reach gets an empty rectangle and returns.
    gpi::Rect clipped = area.intersectedWith(window.bounds());
    if (clipped.isEmpty())
        return;
    // The update area is a single rectangle that grows to enclose both parts: 0 to 10 joined with
    // 50 to 60 on both axes becomes 0 to 60, the gap included.
    window.update = window.update.unitedWith(clipped);
    if (window.queue)
        window.queue->notePaint();
    if (!children)
        return;
    for (Window* child : window.children) {
        // The area moves into the child's coordinates: x from 15 to 40 over a child whose left is
        // 20 becomes -5 to 20, and the child's bounds then cut it to start at 0.
        gpi::Rect inChild = clipped.offsetBy(-child->rect.left, -child->rect.bottom);
        invalidate(*child, inChild, true);
    }
}

void Desktop::validate(Window& window, gpi::Rect area, bool children)
{
    gpi::Rect clipped = area.intersectedWith(window.bounds());
    // The update area is one rectangle: validating part of it keeps it unless all is covered.
    if (clipped.intersectedWith(window.update) == window.update)
        window.update = {};
    if (!children)
        return;
    for (Window* child : window.children)
        validate(*child, clipped.offsetBy(-child->rect.left, -child->rect.bottom), true);
}

void Desktop::exposeInParent(Window& window, gpi::Rect area)
{
    // The area is in the parent's coordinates. The window itself is left out; the parent and the
    // siblings the area touches, above or below, are to paint it again.
    Window* parent = window.parent;
    if (!parent || isRoot(*parent))
        return;   // what lies under a frame is the display's business
    // Without children, because passing true would also invalidate the window being left out. The
    // loop below handles the siblings one by one.
    invalidate(*parent, area, false);
    for (Window* sibling : parent->children) {
        if (sibling != &window)
            invalidate(*sibling, area.offsetBy(-sibling->rect.left, -sibling->rect.bottom), true);
    }
}

bool Desktop::invalidateWindow(HWND hwnd, std::optional<gpi::Rect> area, bool children)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return false;
    if (!isShowing(*window))
        return true;   // nothing of it shows, so nothing needs painting
    // No area given means the whole window.
    invalidate(*window, area.value_or(window->bounds()), children);
    return true;
}

bool Desktop::validateWindow(HWND hwnd, std::optional<gpi::Rect> area, bool children)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return false;
    validate(*window, area.value_or(window->bounds()), children);
    return true;
}

std::optional<gpi::Rect> Desktop::updateArea(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return std::nullopt;
    // Only reads the area, in the window's coordinates; openSpace with PaintArea::Update is what
    // takes and clears it.
    return window->update;
}

HWND Desktop::windowToPaint(MessageQueue& queue, const MessageFilter& filter)
{
    LockHolder held(m_lock);
    HWND found = NULLHANDLE;
    // Parents before children and lower siblings before higher ones, so later drawing lies on top.
    auto search = [&](auto& self, Window& window) -> bool {
        // A hidden window hides its whole subtree from the search. Any update area in there stays
        // recorded and is found once the window is visible again.
        if (!window.isVisible())
            return false;
        // Windows of another queue are passed over but their children are still searched, as a
        // child may belong to this queue.
        if (window.queue == &queue && !window.update.isEmpty() && filter.matches(window.handle, WM_PAINT)) {
            found = window.handle;
            return true;
        }
        for (Window* child : window.children) {
            if (self(self, *child))
                return true;
        }
        return false;
    };
    for (Window* frame : m_desktop->children) {
        if (search(search, *frame))
            return found;
    }
    // Only an unfiltered search that finds nothing proves that nothing is left to paint; a
    // filtered one may have skipped a window. The desktop lock is still held, so invalidateWindow
    // on another thread cannot slip in between the search and the clearing. The queue's lock is
    // taken inside the desktop's.
    if (filter.hwnd == NULLHANDLE && filter.first == 0 && filter.last == 0) {
        LockHolder queueHeld(queue.m_waiter.lock);
        queue.m_paintHint = false;
    }
    return NULLHANDLE;
}

Desktop::Canvas Desktop::canvasOf(Window& window)
{
    Canvas canvas;
    canvas.frame = frameOf(window);
    if (!canvas.frame || !isShowing(window))
        return canvas;   // nothing of it can be seen: an empty clip
    // The result is in the coordinates of the frame's surface: a window at (130, 90) on the
    // desktop in a frame at (100, 50) has its origin at (30, 40).
    gpi::Point frameOrigin = originOnDesktop(*canvas.frame);
    gpi::Point origin = originOnDesktop(window);
    canvas.origin = { origin.x - frameOrigin.x, origin.y - frameOrigin.y };
    canvas.clip = window.bounds().offsetBy(canvas.origin.x, canvas.origin.y);
    for (Window* child : window.children) {
        if (child->isVisible())
            canvas.excluded.push_back(child->rect.offsetBy(canvas.origin.x, canvas.origin.y));
    }
    // Climbs from the window to its frame. Each parent's bounds narrow the clip, and each level
    // with WS_CLIPSIBLINGS excludes its visible higher siblings, so whatever covers an ancestor
    // covers the window too. It stops at the frame, since other frames draw into surfaces of their
    // own.
    for (Window* w = &window; w != canvas.frame; w = w->parent) {
        Window& parent = *w->parent;
        gpi::Point parentOrigin = originOnDesktop(parent);
        gpi::Point inFrame { parentOrigin.x - frameOrigin.x, parentOrigin.y - frameOrigin.y };
        canvas.clip = canvas.clip.intersectedWith(parent.bounds().offsetBy(inFrame.x, inFrame.y));
        if (!(w->style & WS_CLIPSIBLINGS))
            continue;
        auto self = std::find(parent.children.begin(), parent.children.end(), w);
        for (auto above = self + 1; above < parent.children.end(); ++above) {
            if ((*above)->isVisible())
                canvas.excluded.push_back((*above)->rect.offsetBy(inFrame.x, inFrame.y));
        }
    }
    return canvas;
}

HPS Desktop::openSpace(HWND hwnd, PaintArea area, gpi::Rect* painted)
{
    Window* window = ownWindow(hwnd);
    if (!window)
        return failWith(PMERR_INVALID_HWND);
    LockHolder held(m_lock);
    gpi::Rect part = window->bounds();
    if (area == PaintArea::Update) {
        part = window->update.intersectedWith(window->bounds());
        // The area is taken when painting begins, so anything invalidated while the window draws
        // starts a new update area and leads to another paint.
        window->update = {};
    }
    if (painted)
        *painted = part;
    Canvas canvas = canvasOf(*window);
    gpi::PSDefaults defaults = psDefaultsOf(*window);
    defaults.excluded = canvas.excluded;
    gpi::Surface* target = &nowhere();
    // Stays empty when the window has no frame surface to draw into. The caller still gets a
    // working space, and its drawing lands nowhere.
    gpi::Rect clip;
    if (canvas.frame && canvas.frame->surface) {
        target = canvas.frame->surface.get();
        clip = canvas.clip.intersectedWith(part.offsetBy(canvas.origin.x, canvas.origin.y));
    }
    HPS hps = gpi::openWindowPS(*target, canvas.origin, clip, defaults);
    if (hps == NULLHANDLE)
        return failWith(PMERR_INVALID_PARAMETER);
    // The frame is kept as a handle, not a pointer, because it may be destroyed before the space
    // is closed. The clip is kept so that closeSpace knows what may have been drawn.
    m_spaces.add(hps, { canvas.frame ? canvas.frame->handle : NULLHANDLE, clip });
    return hps;
}

bool Desktop::closeSpace(HPS hps)
{
    // Taking the entry out means a second close of the same space fails here.
    std::optional<OpenSpaces::Space> space = m_spaces.take(hps);
    if (!space)
        return failWith(PMERR_INVALID_PARAMETER);
    gpi::closeWindowPS(hps);
    LockHolder held(m_lock);
    // The whole clip counts as drawn, whatever the caller really touched in it.
    if (Window* frame = find(space->frame))
        noteDrawn(*frame, space->clip);
    return true;
}

std::optional<gpi::Rect> Desktop::scroll(HWND hwnd, const Scroll& scroll)
{
    Window* window = ownWindow(hwnd);
    if (!window) {
        failWith(PMERR_INVALID_HWND);
        return std::nullopt;
    }
    LockHolder held(m_lock);
    const int32_t dx = scroll.by.x;
    const int32_t dy = scroll.by.y;
    gpi::Rect area = scroll.area ? scroll.area->intersectedWith(window->bounds()) : window->bounds();
    if (scroll.clip)
        area = area.intersectedWith(*scroll.clip);
    // What the move leaves uncovered: a strip on the side the pixels moved away from.
    gpi::Rect exposedX;
    gpi::Rect exposedY;
    // For an area from x 0 to 100, a move by -10 uncovers 90 to 100 and a move by 10 uncovers 0 to
    // 10. A move by -150 would start at -50, so the limit makes it the whole area.
    if (dx < 0)
        exposedX = { std::max(area.right + dx, area.left), area.bottom, area.right, area.top };
    else if (dx > 0)
        exposedX = { area.left, area.bottom, std::min(area.left + dx, area.right), area.top };
    // Y grows upwards, so a negative dy moves the pixels down and uncovers a strip at the top.
    if (dy < 0)
        exposedY = { area.left, std::max(area.top + dy, area.bottom), area.right, area.top };
    else if (dy > 0)
        exposedY = { area.left, area.bottom, area.right, std::min(area.bottom + dy, area.top) };
    Canvas canvas = canvasOf(*window);
    if (canvas.frame && canvas.frame->surface && !area.isEmpty()) {
        // Only the part of the area that can be seen is moved, so pixels outside the window's clip
        // stay as they are.
        gpi::Rect inSurface = area.offsetBy(canvas.origin.x, canvas.origin.y).intersectedWith(canvas.clip);
        gpi::scrollPixels(*canvas.frame->surface, inSurface, dx, dy);
        noteDrawn(*canvas.frame, inSurface);
    }
    // Unpainted pixels have moved too, so both their old and new places stay pending: an update
    // area from y 0 to 10 scrolled by 20 becomes 0 to 30, cut to the window.
    if (!window->update.isEmpty())
        window->update
            = window->update.unitedWith(window->update.offsetBy(dx, dy)).intersectedWith(window->bounds());
    // Children's pixels moved with the rest: they paint themselves again where they are.
    for (Window* child : window->children) {
        if (child->isVisible() && !child->rect.intersectedWith(area).isEmpty())
            invalidate(*child, child->bounds(), true);
    }
    // Without this flag the uncovered strips are not invalidated, and the caller has only the
    // returned rectangle, which encloses both, to repaint from.
    if (scroll.flags & SW_INVALIDATERGN) {
        bool children = scroll.flags & SW_SCROLLCHILDREN;
        invalidate(*window, exposedX, children);
        invalidate(*window, exposedY, children);
    }
    return exposedX.unitedWith(exposedY);
}

void Desktop::noteDrawn(Window& frame, gpi::Rect area)
{
    if (!frame.surface)
        return;
    // The area is in surface coordinates and gathers until presentFramesOf takes it, so several
    // drawings reach the display as one rectangle.
    frame.surfaceDirty = frame.surfaceDirty.unitedWith(area.intersectedWith(frame.surface->bounds()));
    if (frame.queue)
        frame.queue->framesDrawn.store(true, std::memory_order_relaxed);
}

void Desktop::presentFramesOf(MessageQueue& queue)
{
    struct Drawn {
        HWND frame;
        const gpi::Surface* surface;
        gpi::Rect dirty;
    };
    std::vector<Drawn> drawn;
    display::Backend* display = nullptr;
    {
        LockHolder held(m_lock);
        // Cleared under the same lock that closeSpace and scroll hold when they note drawing, so
        // anything noted after this pass sets the flag again.
        queue.framesDrawn.store(false, std::memory_order_relaxed);
        for (Window* frame : m_desktop->children) {
            if (frame->queue != &queue || frame->surfaceDirty.isEmpty() || !frame->surface)
                continue;
            // A hidden frame is not presented, yet its dirty area is dropped below all the same.
            if (frame->isVisible())
                drawn.push_back({ frame->handle, frame->surface.get(), frame->surfaceDirty });
            frame->surfaceDirty = {};
        }
        if (drawn.empty())
            return;
        display = &backend();
    }
    // Without the desktop lock: these frames are this thread's, so nobody else resizes or
    // destroys them meanwhile, and a slow display holds up no other thread's posts.
    LockHolder backendHeld(m_backendLock);
    for (const Drawn& frame : drawn)
        display->present(frame.frame, *frame.surface, frame.dirty);
}

// ---- What the test driver reads ---------------------------------------------------------

ULONG Desktop::pixelAt(HWND hwnd, gpi::Point point)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    if (!window)
        return 0;
    Window* frame = frameOf(*window);
    if (!frame || !frame->surface)
        return 0;
    gpi::Point origin = originOnDesktop(*window);
    gpi::Point frameOrigin = originOnDesktop(*frame);
    // The point counts from the window's bottom-left corner and is moved into the frame's surface.
    // A window without a surface or a point outside it gives 0, which a caller cannot tell from a
    // pixel of that value.
    gpi::Point inSurface { point.x + origin.x - frameOrigin.x, point.y + origin.y - frameOrigin.y };
    if (!frame->surface->bounds().contains(inSurface))
        return 0;
    return frame->surface->at(inSurface.x, inSurface.y);
}

bool Desktop::writeVisiblePng(HWND hwnd, const std::string& pngPath)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    if (!window)
        return false;
    // Only the clip is used, not the excluded rectangles, so children and siblings lying over the
    // window appear in the picture. A window of which nothing shows gives false and no file.
    Canvas canvas = canvasOf(*window);
    if (!canvas.frame || !canvas.frame->surface || canvas.clip.isEmpty())
        return false;
    return gpi::writePng(*canvas.frame->surface, canvas.clip, pngPath);
}

}
