// DesktopPaint.cpp: update areas and WM_PAINT, where a window's drawing lands in its frame's
// surface, and handing drawn frames to the display backend. A window's drawing never touches
// its children; siblings above it are left alone when it has WS_CLIPSIBLINGS.
#include "Desktop.h"

#include <algorithm>

namespace pm {

void Desktop::invalidate(Window& window, gpi::Rect area, bool children)
{
    gpi::Rect clipped = area.intersectedWith(window.bounds());
    if (clipped.isEmpty())
        return;
    window.update = window.update.unitedWith(clipped);
    if (window.queue)
        window.queue->notePaint();
    if (!children)
        return;
    for (Window* child : window.children) {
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
    Window* parent = window.parent;
    if (!parent || isRoot(*parent))
        return;   // what lies under a frame is the display's business
    invalidate(*parent, area, false);
    for (Window* sibling : parent->children) {
        if (sibling != &window)
            invalidate(*sibling, area.offsetBy(-sibling->rect.left, -sibling->rect.bottom), true);
    }
}

HWND Desktop::windowToPaint(MessageQueue& queue, const MessageFilter& filter)
{
    LockHolder held(lock);
    HWND found = NULLHANDLE;
    // Parents before children and lower siblings before higher ones, so later drawing lies on top.
    auto search = [&](auto& self, Window& window) -> bool {
        if (!window.isVisible())
            return false;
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
    gpi::Point frameOrigin = originOnDesktop(*canvas.frame);
    gpi::Point origin = originOnDesktop(window);
    canvas.origin = { origin.x - frameOrigin.x, origin.y - frameOrigin.y };
    canvas.clip = window.bounds().offsetBy(canvas.origin.x, canvas.origin.y);
    for (Window* child : window.children) {
        if (child->isVisible())
            canvas.excluded.push_back(child->rect.offsetBy(canvas.origin.x, canvas.origin.y));
    }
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

void Desktop::noteDrawn(Window& frame, gpi::Rect area)
{
    if (!frame.surface)
        return;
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
        LockHolder held(lock);
        queue.framesDrawn.store(false, std::memory_order_relaxed);
        for (Window* frame : m_desktop->children) {
            if (frame->queue != &queue || frame->surfaceDirty.isEmpty() || !frame->surface)
                continue;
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

}
