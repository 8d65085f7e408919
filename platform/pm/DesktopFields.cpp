// DesktopFields.cpp: what the entry points read and write of one window under the desktop's
// lock: its place in the tree, placement, text, queue, window words, and what frames and
// dialogs keep. The life of windows is in Desktop.cpp.
#include "Desktop.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pm {

namespace {

    // Where a window word lies: its offset must leave room for size bytes inside the class words.
    bool wordFits(const Window& window, LONG index, size_t size)
    {
        // The sign test comes first because a negative index cast to size_t would become a huge
        // number. With 8 bytes of class words, a 4-byte value fits at offset 4 (4 + 4 = 8) but not
        // at 5.
        return index >= 0 && static_cast<size_t>(index) + size <= window.words.size();
    }

    // A window word of type T at a byte offset of the class words; false where it does not fit.
    template <typename T> bool storeWord(Window& window, LONG index, T value)
    {
        if (!wordFits(window, index, sizeof value))
            return false;
        // Copied bytewise because the offset need not be a multiple of the value's size: wordFits
        // accepts an odd one.
        std::memcpy(window.words.data() + index, &value, sizeof value);
        return true;
    }

    template <typename T> bool loadWord(const Window& window, LONG index, T& value)
    {
        // On failure value keeps what the caller put in it.
        if (!wordFits(window, index, sizeof value))
            return false;
        std::memcpy(&value, window.words.data() + index, sizeof value);
        return true;
    }

    // The window fields that indexes below zero name, for a word of the field's type; none for
    // an index of the class words.
    ULONG* namedField(Window& window, LONG index, ULONG*)
    {
        // The unnamed pointer parameter carries no data; its type picks the overload, so QWL_STYLE
        // is recognised only for a ULONG and QWS_ID only for a USHORT.
        return index == QWL_STYLE ? &window.style : nullptr;
    }
    USHORT* namedField(Window& window, LONG index, USHORT*) { return index == QWS_ID ? &window.id : nullptr; }

    // A pointer word sits at a 4-byte word of the class words and keeps its full width aside.
    bool pointerWordFits(const Window& window, LONG index)
    {
        // With 8 bytes of class words, offsets 0 and 4 pass and give pointerWords entries 0 and 1;
        // 6 fails the alignment test and 8 the size test. The pointer is not written into the
        // class words, so a ULONG read at the same offset does not see it.
        return index % 4 == 0 && wordFits(window, index, 4);
    }

}

// ---- The tree ----------------------------------------------------------------------------

bool Desktop::isWindow(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    // find can still return a window whose destruction has begun, hence the second test.
    return window && !window->destroying;
}

HWND Desktop::relative(HWND hwnd, LONG cmd)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return NULLHANDLE;
    // Siblings are kept bottom first, so a lower position is further down the z-order. For
    // children A, B, C with C on top, QW_NEXT of B is position 1 - 1 = 0, A, and QW_PREV is C.
    // Stepping past either end gives NULLHANDLE without an error.
    auto siblingAt = [&](long offset) -> HWND {
        if (!window->parent)
            return NULLHANDLE;
        auto& siblings = window->parent->children;
        auto self = std::find(siblings.begin(), siblings.end(), window);
        long index = (self - siblings.begin()) + offset;
        if (index < 0 || index >= static_cast<long>(siblings.size()))
            return NULLHANDLE;
        return siblings[static_cast<size_t>(index)]->handle;
    };
    switch (cmd) {
    case QW_PARENT: return window->parent ? window->parent->handle : NULLHANDLE;
    // The owner is kept as a handle, not a pointer, and may have been destroyed since, so it is
    // looked up before being handed out.
    case QW_OWNER: return find(window->owner) ? window->owner : NULLHANDLE;
    case QW_NEXT: return siblingAt(-1);   // the next window down the z-order
    case QW_PREV: return siblingAt(1);
    case QW_TOP: return window->children.empty() ? NULLHANDLE : window->children.back()->handle;
    case QW_BOTTOM: return window->children.empty() ? NULLHANDLE : window->children.front()->handle;
    }
    return failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

HWND Desktop::childWithId(HWND parentHandle, USHORT id)
{
    LockHolder held(m_lock);
    Window* parent = findOrFail(parentHandle);
    if (!parent)
        return NULLHANDLE;
    // The highest child with the id wins: the first item of a dialog template lies on top.
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        // A child being destroyed is passed over, so a live one below it with the same id can
        // still be found.
        if ((*it)->id == id && !(*it)->destroying)
            return (*it)->handle;
    }
    return NULLHANDLE;
}

std::optional<Desktop::Placement> Desktop::placement(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return std::nullopt;
    // A copy, so rectangle and style belong to the same moment and stay usable once the lock is
    // released.
    return Placement { window->rect, window->style };
}

bool Desktop::isEnabled(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    return window && window->isEnabled();
}

bool Desktop::isShowing(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    // The overload taking a Window expects the lock to be held already, which is why this one
    // takes it.
    return window && isShowing(*window);
}

std::optional<gpi::Point> Desktop::offsetBetween(HWND fromHandle, HWND toHandle)
{
    LockHolder held(m_lock);
    Window* from = find(fromHandle);
    Window* to = find(toHandle);
    if (!from || !to) {
        failWith(PMERR_INVALID_HWND);
        return std::nullopt;
    }
    gpi::Point a = originOnDesktop(*from);
    gpi::Point b = originOnDesktop(*to);
    // Both origins are taken on the desktop, so the windows need not be related. With from at
    // (100, 50) and to at (30, 20) the offset is (70, 30): point (5, 5) of from is (75, 35) in to.
    return gpi::Point { a.x - b.x, a.y - b.y };
}

// ---- Text, queue and class ---------------------------------------------------------------

std::string Desktop::text(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    return window ? window->text : std::string();
}

void Desktop::setText(HWND hwnd, const std::string& text)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    if (!window)
        return;
    window->text = text;
    // A title bar's text is what the display calls its frame.
    if (window->id == FID_TITLEBAR && window->parent && window->parent->parent == m_desktop.get()) {
        // Taken while the desktop's lock is held, in the documented order; the reverse order could
        // deadlock.
        LockHolder backendHeld(m_backendLock);
        backend().frameRetitled(window->parent->handle, text);
    }
}

MessageQueue* Desktop::queueOf(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    // The desktop owns the queue; the caller gets a borrowed pointer that the lock no longer
    // guards after the return.
    return window ? window->queue : nullptr;
}

HAB Desktop::anchorOf(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return NULLHANDLE;
    return window->queue ? window->queue->hab() : NULLHANDLE;
}

PFNWP Desktop::classProcedure(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    // This is the procedure of the class; windowPtr with QWP_PFNWP reads the one in the window's
    // slot, and the two can differ.
    return window ? window->windowClass->procedure : nullptr;
}

// ---- Window words ------------------------------------------------------------------------

bool Desktop::setWindowPtr(HWND hwnd, LONG index, PVOID value)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return false;
    if (!pointerWordFits(*window, index))
        return failWith(PMERR_PARAMETER_OUT_OF_RANGE);
    window->pointerWords[static_cast<size_t>(index) / 4] = value;
    return true;
}

PVOID Desktop::windowPtr(HWND hwnd, LONG index)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return nullptr;
    // Tested before the offset check, which would refuse an index below zero.
    if (index == QWP_PFNWP)
        return reinterpret_cast<PVOID>(slot(hwnd).procedure.load(std::memory_order_relaxed));
    if (!pointerWordFits(*window, index)) {
        failWith(PMERR_PARAMETER_OUT_OF_RANGE);
        return nullptr;
    }
    return window->pointerWords[static_cast<size_t>(index) / 4];
}

template <typename T> bool Desktop::storeWindowWord(HWND hwnd, LONG index, T value)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return false;
    // Named fields go first, since their indexes lie outside the class words. The null pointer
    // only selects the namedField overload for T.
    if (T* field = namedField(*window, index, static_cast<T*>(nullptr))) {
        *field = value;
        return true;
    }
    return storeWord(*window, index, value) || failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

template <typename T> T Desktop::loadWindowWord(HWND hwnd, LONG index)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return 0;
    if (T* field = namedField(*window, index, static_cast<T*>(nullptr)))
        return *field;
    // Only the ULONG version knows QWL_HMQ, and only for reading: storeWindowWord has no such
    // case.
    if constexpr (std::is_same_v<T, ULONG>) {
        if (index == QWL_HMQ)
            return window->queue ? window->queue->handle() : NULLHANDLE;
    }
    T value = 0;
    // A failed read returns 0, as a stored 0 does; only the recorded error tells them apart.
    return loadWord(*window, index, value) ? value : static_cast<T>(failWith(PMERR_PARAMETER_OUT_OF_RANGE));
}

bool Desktop::setWindowULong(HWND hwnd, LONG index, ULONG value)
{
    return storeWindowWord(hwnd, index, value);
}

ULONG Desktop::windowULong(HWND hwnd, LONG index) { return loadWindowWord<ULONG>(hwnd, index); }

bool Desktop::setWindowUShort(HWND hwnd, LONG index, USHORT value)
{
    return storeWindowWord(hwnd, index, value);
}

USHORT Desktop::windowUShort(HWND hwnd, LONG index) { return loadWindowWord<USHORT>(hwnd, index); }

// ---- Frames and dialogs --------------------------------------------------------------------

void Desktop::setFrameFlags(HWND frame, ULONG flags)
{
    LockHolder held(m_lock);
    // Replaces the whole set, including an FCF_MENU that dialogGainsMenu added.
    if (Window* window = find(frame))
        window->frameFlags = flags;
}

bool Desktop::setIcon(HWND frame, HPOINTER icon)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window)
        return false;
    window->icon = icon;
    return true;
}

HPOINTER Desktop::icon(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    return window ? window->icon : NULLHANDLE;
}

bool Desktop::dialogGainsMenu(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    // Looks at the dialog field directly: dialogOf would create the state and so turn any window
    // into a dialog.
    if (!window || !window->dialog || (window->frameFlags & FCF_MENU))
        return false;
    // Set under the same lock as the test above, so of two callers only one gets true.
    window->frameFlags |= FCF_MENU;
    return true;
}

DialogState* Desktop::dialogOf(HWND hwnd)
{
    Window* window = find(hwnd);
    if (!window)
        return nullptr;
    // Callers must keep the lock while they use the returned pointer, since the window owns the
    // state.
    if (!window->dialog)
        window->dialog = std::make_unique<DialogState>();
    return window->dialog.get();
}

void Desktop::makeDialog(HWND hwnd)
{
    LockHolder held(m_lock);
    dialogOf(hwnd);
}

void Desktop::setDialogFirstItem(HWND hwnd, HWND item)
{
    LockHolder held(m_lock);
    // The item is not checked here; restartDialog does that when it is needed.
    if (DialogState* state = dialogOf(hwnd))
        state->firstItem = item;
}

HWND Desktop::restartDialog(HWND hwnd)
{
    LockHolder held(m_lock);
    DialogState* state = dialogOf(hwnd);
    if (!state)
        return NULLHANDLE;
    // Must happen before the loop first asks dialogOver, or a dismissal left from an earlier run
    // would end it at once.
    state->dismissed = false;
    return find(state->firstItem) ? state->firstItem : NULLHANDLE;
}

bool Desktop::dialogOver(HWND hwnd, ULONG& result)
{
    LockHolder held(m_lock);
    DialogState* state = dialogOf(hwnd);
    // A vanished window counts as over, so a loop waiting on it can end.
    if (!state) {
        result = DID_ERROR;
        return true;
    }
    // Written even while the dialog still runs; it means something only when the answer is true.
    result = state->result;
    return state->dismissed;
}

void Desktop::dismissDialog(HWND hwnd, ULONG result)
{
    LockHolder held(m_lock);
    if (DialogState* state = dialogOf(hwnd)) {
        // Flag and result change under one lock, so dialogOver cannot see a dismissal without its
        // result. No message is posted here: a loop learns of it the next time it asks.
        state->dismissed = true;
        state->result = result;
    }
}

}
