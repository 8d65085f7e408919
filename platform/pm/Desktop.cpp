// Desktop.cpp: handles, anchor blocks and queues, sending and posting, classes, and the life
// of windows (creation, destruction, position, visibility, enabling). Painting and input
// routing are in DesktopPaint.cpp and DesktopInput.cpp.
#include "Desktop.h"

#include "Clock.h"
#include "SystemClasses.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

namespace pm {

namespace {

    // A handle keeps its slot index in the low 16 bits, so the table has one slot for each value
    // those bits can take.
    constexpr uint32_t SLOT_COUNT = 0x10000;
    constexpr uint32_t FIRST_WINDOW_SLOT = 16;   // below: the desktop, the object window, HWND_TOP...

    // Where a thread without a message queue waits for the reply to a message it sends. It is one
    // object per thread and is reused for each send.
    Waiter& threadWaiter()
    {
        static thread_local Waiter waiter;
        return waiter;
    }

    // Both root windows point here, so code that reads windowClass needs no special case for them.
    const WindowClass& rootClass()
    {
        static const WindowClass root { "#desktop", WinDefWindowProc, 0, 0 };
        return root;
    }

}

Desktop& Desktop::instance()
{
    // Never destroyed: threads may still run their last messages while the process exits.
    static Desktop* const desktop = new Desktop();
    return *desktop;
}

// The two roots sit in fixed slots under their well-known handles and are given no queue, which is
// how deliver tells them from ordinary windows.
Desktop::Desktop()
    : m_slots(new Slot[SLOT_COUNT])
    , m_nextSlot(FIRST_WINDOW_SLOT)
    , m_desktop(std::make_unique<Window>())
    , m_object(std::make_unique<Window>())
{
    for (auto [window, handle] :
        { std::pair { m_desktop.get(), HWND_DESKTOP }, std::pair { m_object.get(), HWND_OBJECT } }) {
        window->handle = handle;
        window->windowClass = &rootClass();
        Slot& s = slot(handle);
        s.window.store(window, std::memory_order_relaxed);
        s.procedure.store(WinDefWindowProc, std::memory_order_relaxed);
        // Stored last, with release, so that a thread that finds the handle also sees the window
        // pointer and procedure.
        s.handle.store(handle, std::memory_order_release);
    }
    m_desktop->style = WS_VISIBLE;
}

// Compares the whole handle, not just the slot index, so a stale handle fails even after its slot
// is reused: 0x00010010 and 0x00020010 share slot 16 but differ in generation. The result stays
// good only while m_lock is held or on the window's own thread, because destroyTree deletes the
// window once its handle is gone.
Window* Desktop::find(HWND hwnd)
{
    if (hwnd == NULLHANDLE)
        return nullptr;
    Slot& s = slot(hwnd);
    if (s.handle.load(std::memory_order_acquire) != hwnd)
        return nullptr;
    return s.window.load(std::memory_order_relaxed);
}

Window* Desktop::findOrFail(HWND hwnd)
{
    Window* window = find(hwnd);
    if (!window)
        failWith(PMERR_INVALID_HWND);
    return window;
}

// The caller holds m_lock, since the slot counter and free list are plain members. Slot 16 in
// generation 1 gives the handle 0x00010010. Freed slots are reused oldest first, and NULLHANDLE
// means that none is left.
HWND Desktop::allocateHandle(Window* window, uintptr_t thread, PFNWP procedure)
{
    uint32_t index = 0;
    if (m_nextSlot < SLOT_COUNT) {
        index = m_nextSlot++;   // fresh slots first, so a dead handle stays dead as long as possible
    } else if (!m_freeSlots.empty()) {
        index = m_freeSlots.front();
        m_freeSlots.erase(m_freeSlots.begin());
    } else {
        return NULLHANDLE;
    }
    Slot& s = m_slots[index];
    // Generation 0 is skipped when the counter wraps.
    if (++s.generation == 0)
        s.generation = 1;
    HWND hwnd = (static_cast<HWND>(s.generation) << 16) | index;
    s.window.store(window, std::memory_order_relaxed);
    s.thread.store(thread, std::memory_order_relaxed);
    s.procedure.store(procedure, std::memory_order_relaxed);
    s.handle.store(hwnd, std::memory_order_release);
    window->handle = hwnd;
    return hwnd;
}

// The caller holds m_lock. Clearing the handle first makes find fail from here on; the slot then
// joins the back of the free list, so it is the last of the free ones to be used again.
void Desktop::releaseHandle(Window& window)
{
    Slot& s = slot(window.handle);
    s.handle.store(NULLHANDLE, std::memory_order_release);
    s.window.store(nullptr, std::memory_order_relaxed);
    m_freeSlots.push_back(window.handle & 0xffff);
}

// Runs on the calling thread and takes the procedure from the slot, not the class, so a subclass
// takes effect from the next message. The handle is not checked here: dispatch checks ownership
// first, and createWindow and destroyTree call it while they still hold the slot.
MRESULT callProcedure(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PFNWP procedure = Desktop::instance().slot(hwnd).procedure.load(std::memory_order_relaxed);
    return procedure ? procedure(hwnd, msg, mp1, mp2) : nullptr;
}

// ---- Anchor blocks and queues ------------------------------------------------------------

HAB Desktop::initialize()
{
    ThreadState& state = thisThread();
    // A repeated call returns the same anchor block, so calls do not nest and one terminate undoes
    // them all.
    if (state.hab != NULLHANDLE)
        return state.hab;
    bool first = false;
    {
        LockHolder held(m_lock);
        if (!m_backend) {
            m_backend = m_forceHeadless ? display::createHeadlessBackend() : display::createBackend(*this);
            m_desktop->rect = m_backend->screen();
            first = true;
        }
        state.hab = m_nextAnchor++;
    }
    // Only the call that made the backend installs the system classes, and it does so after
    // releasing the lock.
    if (first)
        installSystemClasses(state.hab);
    return state.hab;
}

bool Desktop::terminate(HAB hab)
{
    ThreadState& state = thisThread();
    // The null test matters: a thread without an anchor block has 0 in its state, which would
    // otherwise match a hab of 0.
    if (hab == NULLHANDLE || hab != state.hab)
        return failWith(PMERR_INVALID_HAB);
    // Window procedures still run while the queue goes, so the thread keeps its anchor block until
    // that is over.
    if (state.queue)
        destroyQueue(*state.queue);
    state.hab = NULLHANDLE;
    return true;
}

MessageQueue* Desktop::createQueue(size_t capacity)
{
    ThreadState& state = thisThread();
    if (state.hab == NULLHANDLE) {
        failWith(PMERR_INVALID_HAB);
        return nullptr;
    }
    if (state.queue) {
        failWith(PMERR_QUEUE_EXISTS);
        return nullptr;
    }
    LockHolder held(m_lock);
    HMQ hmq = static_cast<HMQ>(state.hab);   // one queue per anchor block: the same number
    // The vector holds pointers, so the queue's address, which the thread state and its windows
    // keep, survives when the vector grows.
    m_queues.push_back(std::make_unique<MessageQueue>(state.hab, hmq, capacity));
    state.queue = m_queues.back().get();
    return state.queue;
}

// The caller holds m_lock and must not use the result after releasing it, since destroyQueue may
// free the queue.
MessageQueue* Desktop::queueOfHandle(HMQ hmq)
{
    for (auto& queue : m_queues) {
        if (queue->handle() == hmq)
            return queue.get();
    }
    return nullptr;
}

bool Desktop::destroyQueue(MessageQueue& queue)
{
    if (!queue.isOwnedByCaller())
        return failWith(PMERR_NOT_OWNER_THREAD);
    // Every window of the queue goes first, parents before their children.
    for (;;) {
        // The search starts again after each window, because the procedures that run in
        // destroyWindow may create or destroy others. Looking at the roots' children is enough:
        // createWindow lets a window have children of its own thread only. The lock is released
        // before destroyWindow runs those procedures.
        HWND victim = NULLHANDLE;
        {
            LockHolder held(m_lock);
            for (Window* root : { m_desktop.get(), m_object.get() }) {
                for (Window* child : root->children) {
                    // A window already being destroyed is passed over. destroyTree returns at once
                    // for it, so if a WM_DESTROY handler ended up here, the loop would pick the
                    // same window forever.
                    if (child->queue == &queue && !child->destroying) {
                        victim = child->handle;
                        break;
                    }
                }
                if (victim)
                    break;
            }
        }
        if (!victim)
            break;
        destroyWindow(victim);
    }
    size_t dropped = queue.close();
    LockHolder held(m_lock);
    // Limited to the current count so that it cannot fall below zero: with 3 dropped and 2 in
    // flight, 2 are subtracted.
    m_inputInFlight -= static_cast<int>(std::min<size_t>(dropped, static_cast<size_t>(m_inputInFlight)));
    // This frees the queue, so the queue parameter must not be used below.
    std::erase_if(m_queues, [&](const std::unique_ptr<MessageQueue>& q) { return q.get() == &queue; });
    thisThread().queue = nullptr;
    if (!m_raw.empty()) {
        for (auto& other : m_queues)
            other->wake();   // whoever looks next routes the input this queue left behind
    }
    return true;
}

void Desktop::wakeAllQueues()
{
    LockHolder held(m_lock);
    for (auto& queue : m_queues)
        queue->wake();
}

// ---- Sending and posting -----------------------------------------------------------------

MRESULT Desktop::sendSlow(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The message lives on this stack. That works because deliver, once it has handed the message
    // over, returns only when the reply is in.
    SentMessage message { hwnd, msg, mp1, mp2, nullptr, false, nullptr, nullptr };
    switch (deliver(message)) {
    case Delivery::Answered: return message.result;
    case Delivery::NoThread: return WinDefWindowProc(hwnd, msg, mp1, mp2);   // the desktop and object windows
    case Delivery::Gone: break;
    }
    failWith(PMERR_INVALID_HWND);
    return nullptr;
}

// Runs work on the thread that owns the window, by sending a WM_NULL that carries a pointer to it.
// Callers such as setWindowPos pass a lambda that calls them again, and there ownWindow succeeds.
// The lambda may capture by reference because this call blocks until the work is done.
bool Desktop::onOwnerThread(HWND hwnd, const std::function<bool()>& work)
{
    SentMessage message { hwnd, WM_NULL, nullptr, nullptr, nullptr, false, nullptr, &work };
    if (deliver(message) != Delivery::Answered)
        return failWith(PMERR_INVALID_HWND);
    // The work's answer comes back as the message result, where anything but null counts as true.
    return message.result != nullptr;
}

// Hands the message to the queue of the window's thread and waits for the answer. Gone means there
// is no such window or its queue took no more messages; NoThread means the window has no queue. In
// both cases nothing was delivered.
Desktop::Delivery Desktop::deliver(SentMessage& message)
{
    MessageQueue* mine = thisThread().queue;
    {
        LockHolder held(m_lock);
        Window* window = find(message.hwnd);
        if (!window)
            return Delivery::Gone;
        if (!window->queue)
            return Delivery::NoThread;
        // Set before delivery, because the owning thread may answer as soon as it has the message.
        message.reply = mine ? &mine->waiter() : &threadWaiter();
        // Still under m_lock, so destroyQueue cannot free the queue between the lookup and this
        // call. The wait below comes after the lock is released, as the other thread may need it
        // to answer.
        if (!window->queue->deliverSent(message))
            return Delivery::Gone;
    }
    if (mine) {
        mine->waitForReply(message);
    } else {
        Waiter& waiter = threadWaiter();
        LockHolder held(waiter.lock);
        // A wake alone proves nothing, so done is tested again each time.
        while (!message.done)
            held.wait(waiter.wake);
    }
    return Delivery::Answered;
}

bool Desktop::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    LockHolder held(m_lock);
    MessageQueue* queue = nullptr;
    // Without a window the message goes to the caller's own queue. dispatch does nothing with such
    // a message, so the message loop must handle it itself.
    if (hwnd == NULLHANDLE) {
        queue = thisThread().queue;
        if (!queue)
            return failWith(PMERR_NO_MSG_QUEUE);
    } else {
        Window* window = find(hwnd);
        // The desktop and object windows have no queue, so a post to them fails, whereas sendSlow
        // answers for them with the default procedure.
        if (!window || !window->queue)
            return failWith(PMERR_INVALID_HWND);
        queue = window->queue;
    }
    // The time is cut to 32 bits, so it wraps after about 49.7 days; compare message times by
    // unsigned subtraction.
    QMSG message { hwnd, msg, mp1, mp2, static_cast<ULONG>(clockNow()), { m_pointer.x, m_pointer.y }, 0 };
    switch (queue->post(message)) {
    case MessageQueue::PostResult::Posted: return true;
    case MessageQueue::PostResult::Full: return failWith(PMERR_QUEUE_FULL);
    case MessageQueue::PostResult::Gone: return failWith(PMERR_INVALID_HWND);
    }
    return false;
}

// Unlike post, this adds no time or pointer position: the message goes in as the caller filled it.
bool Desktop::postToQueue(HMQ hmq, const QMSG& message)
{
    LockHolder held(m_lock);
    MessageQueue* queue = queueOfHandle(hmq);
    if (!queue)
        return failWith(PMERR_INVALID_HMQ);
    switch (queue->post(message)) {
    case MessageQueue::PostResult::Posted: return true;
    case MessageQueue::PostResult::Full: return failWith(PMERR_QUEUE_FULL);
    case MessageQueue::PostResult::Gone: break;
    }
    return failWith(PMERR_INVALID_HMQ);
}

MRESULT Desktop::dispatch(const QMSG& message)
{
    // A window may be destroyed while its message waits in the queue; such a message is dropped
    // here, as is one for another thread's window.
    if (message.hwnd == NULLHANDLE || !ownWindow(message.hwnd))
        return nullptr;
    return callProcedure(message.hwnd, message.msg, message.mp1, message.mp2);
}

// ---- Classes -------------------------------------------------------------------------------

bool Desktop::registerClass(const std::string& name, PFNWP procedure, ULONG style, ULONG wordBytes)
{
    LockHolder held(m_lock);
    // A known name has its record overwritten in place, so the windowClass pointers of existing
    // windows stay valid. Those windows see the new style but keep the procedure stored in their
    // slot and the window words they were created with.
    std::unique_ptr<WindowClass>& entry = m_classes[name];
    if (!entry)
        entry = std::make_unique<WindowClass>();
    *entry = WindowClass { name, procedure, style, wordBytes };
    return true;
}

std::optional<WindowClass> Desktop::classInfo(const std::string& name)
{
    // The caller gets a copy, which a later registerClass cannot change.
    LockHolder held(m_lock);
    auto found = m_classes.find(name);
    if (found == m_classes.end())
        return std::nullopt;
    return *found->second;
}

// ---- Windows -------------------------------------------------------------------------------

void Desktop::insertChild(Window& parent, Window& child, HWND insertBehind)
{
    // Children are kept from bottom to top, so the last one is the topmost. With A, B, C and
    // insertBehind B, the new child lands between A and B. A handle that names no sibling puts it
    // on top, like HWND_TOP. The caller holds m_lock.
    child.parent = &parent;
    auto& siblings = parent.children;
    if (insertBehind == HWND_BOTTOM) {
        siblings.insert(siblings.begin(), &child);
        return;
    }
    auto behind = std::find_if(
        siblings.begin(), siblings.end(), [&](Window* w) { return w->handle == insertBehind; });
    if (insertBehind == HWND_TOP || behind == siblings.end())
        siblings.push_back(&child);
    else
        siblings.insert(behind, &child);   // just below the window named
}

void Desktop::removeChild(Window& child)
{
    if (child.parent)
        std::erase(child.parent->children, &child);
    child.parent = nullptr;
}

// The block is a ULONG byte count, which does not include itself, followed by entries of id,
// length and data without padding. With a count of 12, one entry with 4 data bytes fits: 8 bytes
// of header, then 4, and the loop ends at offset 12.
void Desktop::applyPresParams(Window& window, PVOID block)
{
    if (!block)
        return;
    ULONG total = 0;
    // Copied with memcpy because entries follow data of any length and so may be unaligned.
    std::memcpy(&total, block, sizeof total);
    const auto* bytes = static_cast<const uint8_t*>(block) + sizeof(ULONG);
    size_t offset = 0;
    while (offset + 2 * sizeof(ULONG) <= total) {
        ULONG id = 0;
        ULONG count = 0;
        std::memcpy(&id, bytes + offset, sizeof id);
        std::memcpy(&count, bytes + offset + sizeof(ULONG), sizeof count);
        offset += 2 * sizeof(ULONG);
        // Written as a subtraction so that a huge count cannot overflow. The loop condition has
        // already made sure that offset is not beyond total.
        if (count > total - offset)
            break;   // a parameter that runs past the block ends it
        PresParam param { id, std::vector<uint8_t>(bytes + offset, bytes + offset + count) };
        // When an id appears twice, the later value wins.
        std::erase_if(window.presParams, [&](const PresParam& p) { return p.id == id; });
        window.presParams.push_back(std::move(param));
        offset += count;
    }
}

// Works in three steps: build and link the window under m_lock, send WM_CREATE with the lock
// released so that the procedure can call back in, then tell the display. By WM_CREATE the handle
// is already live and the window is in its parent's list.
HWND Desktop::createWindow(const CreateArgs& args)
{
    MessageQueue* queue = thisThread().queue;
    if (!queue)
        return failWith(PMERR_NO_MSG_QUEUE);
    auto window = std::make_unique<Window>();
    HWND hwnd = NULLHANDLE;
    bool topLevel = false;
    {
        LockHolder held(m_lock);
        Window* parent = find(args.parent);
        if (!parent)
            return failWith(PMERR_INVALID_HWND);
        // A window's children belong to its thread, so destroying it never races another.
        if (!isRoot(*parent) && parent->queue != queue)
            return failWith(PMERR_NOT_OWNER_THREAD);
        auto found = m_classes.find(args.className);
        if (found == m_classes.end())
            return failWith(PMERR_INVALID_CLASS);
        const WindowClass& windowClass = *found->second;
        Window* owner = find(args.owner);
        if (args.owner != NULLHANDLE && !owner)
            return failWith(PMERR_INVALID_HWND);
        window->windowClass = &windowClass;
        window->queue = queue;
        // A root as owner is recorded as no owner.
        window->owner = owner && !isRoot(*owner) ? args.owner : NULLHANDLE;
        window->rect = args.rect;
        window->style = args.style;
        // The window keeps only the low 16 bits of the id, while WM_CREATE gets the full value.
        window->id = static_cast<USHORT>(args.id);
        window->text = args.text;
        window->words.assign(windowClass.wordBytes, 0);
        // One pointer slot for each 4 bytes of window words, rounded up: 8 bytes give 2, and so do
        // 6.
        window->pointerWords.assign((windowClass.wordBytes + 3) / 4, nullptr);
        applyPresParams(*window, args.presParams);
        topLevel = parent == m_desktop.get();
        if (topLevel)
            window->surface = std::make_unique<gpi::Surface>(
                std::max(args.rect.width(), 0), std::max(args.rect.height(), 0));
        hwnd = allocateHandle(window.get(), currentThread(), windowClass.procedure);
        // Nothing is linked yet, so the unique_ptr simply frees the window on this return.
        if (hwnd == NULLHANDLE)
            return failWith(PMERR_WINDOW_REFUSED);
        insertChild(*parent, *window, args.insertBehind);
    }
    // From here no smart pointer owns the window; it is deleted either in the refusal branch below
    // or by destroyTree.
    Window* created = window.release();
    // The text and class name point into args and are not copied, so a procedure that needs them
    // later must make its own copy.
    CREATESTRUCT create { args.presParams, args.controlData, args.id, args.insertBehind, args.owner,
        args.rect.height(), args.rect.width(), args.rect.bottom, args.rect.left, args.style,
        args.text.c_str(), args.className.c_str(), args.parent };
    if (callProcedure(hwnd, WM_CREATE, args.controlData, &create) != nullptr) {
        // Refused: the window never existed for its procedure, so it gets no WM_DESTROY;
        // children it made on the way are destroyed as usual.
        for (;;) {
            HWND child = NULLHANDLE;
            {
                LockHolder held(m_lock);
                if (!created->children.empty())
                    child = created->children.back()->handle;
            }
            if (!child)
                break;
            destroyWindow(child);
        }
        LockHolder held(m_lock);
        removeChild(*created);
        releaseHandle(*created);
        delete created;
        return failWith(PMERR_WINDOW_REFUSED);
    }
    LockHolder held(m_lock);
    if (topLevel) {
        LockHolder backendHeld(m_backendLock);
        // Told only now, so a refused window never reaches the display, and the title can come
        // from a title bar made during WM_CREATE. m_backendLock is taken inside m_lock here and
        // wherever else both are needed; the reverse order could deadlock.
        backend().frameCreated(hwnd, created->rect, traitsOf(*created));
        if (created->isVisible())
            backend().frameShown(hwnd, true);
    }
    if (created->isVisible())
        invalidate(*created, created->bounds(), true);
    return hwnd;
}

// Walks up from hwnd, so a window counts as part of its own subtree and a dead handle gives false.
// The caller holds m_lock.
bool Desktop::isInSubtree(HWND hwnd, Window& root)
{
    for (Window* window = find(hwnd); window; window = window->parent) {
        if (window == &root)
            return true;
    }
    return false;
}

bool Desktop::destroyWindow(HWND hwnd)
{
    Window* window = ownWindow(hwnd);
    if (!window) {
        LockHolder held(m_lock);
        // The lookup only picks the error: a live window here must belong to another thread.
        return failWith(find(hwnd) ? PMERR_NOT_OWNER_THREAD : PMERR_INVALID_HWND);
    }
    destroyTree(*window);
    return true;
}

// Runs on the owning thread. The window gets WM_DESTROY while its handle, parent and children are
// still in place; then the children go, topmost first, and only then is it unlinked and freed. The
// lock is released around each procedure call.
void Desktop::destroyTree(Window& window)
{
    HWND hwnd = window.handle;
    {
        LockHolder held(m_lock);
        // Stops the recursion when a WM_DESTROY handler destroys its own window again.
        if (window.destroying)
            return;
        window.destroying = true;
        if (m_focus != NULLHANDLE && isInSubtree(m_focus, window))
            m_focus = NULLHANDLE;
        if (m_capture != NULLHANDLE && isInSubtree(m_capture, window))
            m_capture = NULLHANDLE;
        // Done while the window is still linked, since both isShowing and the exposed area depend
        // on its parent.
        if (isShowing(window))
            exposeInParent(window, window.rect);
    }
    callProcedure(hwnd, WM_DESTROY, nullptr, nullptr);
    for (;;) {
        Window* child = nullptr;
        {
            LockHolder held(m_lock);
            // Scanned afresh on each pass, because a child's procedure may have changed the list.
            for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
                if (!(*it)->destroying) {
                    child = *it;
                    break;
                }
            }
        }
        if (!child)
            break;
        destroyTree(*child);
    }
    {
        LockHolder held(m_lock);
        bool topLevel = window.parent == m_desktop.get();
        removeChild(window);
        // Must come before the handle is released, as the timers are found by it.
        window.queue->dropTimersOf(hwnd);
        if (topLevel) {
            LockHolder backendHeld(m_backendLock);
            backend().frameDestroyed(hwnd);
        }
        releaseHandle(window);
    }
    // Needs no lock: the window is out of the tree and its handle no longer resolves, so other
    // threads cannot look it up.
    delete &window;
}

// True only if the window and all its ancestors below the desktop are visible. A visible child of
// a hidden parent is not showing.
bool Desktop::isShowing(const Window& window)
{
    for (const Window* w = &window; w; w = w->parent) {
        if (w == m_desktop.get())
            return true;
        if (!w->isVisible())
            return false;
    }
    return false;   // under the object window, or unlinked
}

// Each rect is relative to the parent's lower left corner, so the offsets add up: a child at 10,
// 20 in a frame at 100, 50 starts at 110, 70.
gpi::Point Desktop::originOnDesktop(const Window& window)
{
    gpi::Point origin;
    for (const Window* w = &window; w && !isRoot(*w); w = w->parent) {
        origin.x += w->rect.left;
        origin.y += w->rect.bottom;
    }
    return origin;
}

// A top-level window is its own frame. The roots themselves and windows under the object window
// have none.
Window* Desktop::frameOf(Window& window)
{
    for (Window* w = &window; w; w = w->parent) {
        if (w->parent == m_desktop.get())
            return w;
    }
    return nullptr;
}

// Changes everything under one lock, then sends WM_SIZE and WM_SHOW after releasing it, so their
// handlers can call back into the desktop. On another thread the whole call is repeated on the
// owner's.
bool Desktop::setWindowPos(HWND hwnd, HWND insertBehind, gpi::Rect rect, ULONG flags)
{
    Window* window = ownWindow(hwnd);
    if (!window)
        return onOwnerThread(hwnd, [&] { return setWindowPos(hwnd, insertBehind, rect, flags); });
    gpi::Rect old;
    gpi::Rect next;
    bool wasShown = false;
    bool shownNow = false;
    bool sized = false;
    bool topLevel = false;
    {
        LockHolder held(m_lock);
        old = window->rect;
        wasShown = isShowing(*window);
        next = old;
        // Size is applied first, from the old lower left corner, and the move then shifts the
        // result. From 10, 10 to 110, 60 with a new rect of 30, 40 to 230, 140, sizing gives 10,
        // 10 to 210, 110 and the shift by 20, 30 gives the rect asked for.
        if (flags & SWP_SIZE) {
            next.right = next.left + std::max(rect.width(), 0);
            next.top = next.bottom + std::max(rect.height(), 0);
        }
        if (flags & SWP_MOVE)
            next = next.offsetBy(rect.left - next.left, rect.bottom - next.bottom);
        if ((flags & SWP_ZORDER) && window->parent) {
            Window& parent = *window->parent;
            removeChild(*window);
            insertChild(parent, *window, insertBehind);
        }
        if (flags & SWP_SHOW)
            window->style |= WS_VISIBLE;
        // With both flags set, hiding wins.
        if (flags & SWP_HIDE)
            window->style &= ~WS_VISIBLE;
        window->rect = next;
        sized = next.width() != old.width() || next.height() != old.height();
        topLevel = window->parent == m_desktop.get();
        // The new surface does not carry over the old contents, which is why a resized top-level
        // window is redrawn in full below.
        if (topLevel && sized)
            window->surface = std::make_unique<gpi::Surface>(next.width(), next.height());
        shownNow = isShowing(*window);
        bool moved = next.left != old.left || next.bottom != old.bottom || (flags & SWP_ZORDER);
        if (!(flags & SWP_NOREDRAW)) {
            // True when the new rect contains the old one. A window that only grew uncovers
            // nothing of its parent, so the parent needs no repaint.
            bool stillCovered = next.intersectedWith(old) == old;
            if (wasShown && (moved || !shownNow || (sized && !stillCovered)))
                exposeInParent(*window, old);
            if (shownNow) {
                bool redrawAll = !wasShown || moved || (topLevel && sized)
                    || (sized && (window->windowClass->style & CS_SIZEREDRAW));
                if (redrawAll) {
                    invalidate(*window, window->bounds(), true);
                } else if (sized) {
                    // Only what the growth uncovered, above and to the right of the old size.
                    invalidate(*window, { old.width(), 0, next.width(), next.height() }, true);
                    // Growing from 100 by 50 to 120 by 80, the call above takes x from 100 to 120
                    // over the full height, and this one y from 50 to 80 over the full width.
                    invalidate(*window, { 0, old.height(), next.width(), next.height() }, true);
                }
            }
        }
        if (topLevel) {
            LockHolder backendHeld(m_backendLock);
            if (next != old)
                backend().frameMoved(hwnd, next);
            if (wasShown != shownNow)
                backend().frameShown(hwnd, shownNow);
        }
    }
    if (sized)
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(old.width(), old.height()),
            MPFROM2SHORT(next.width(), next.height()));
    // Compares what is really showing, not the style bit: a child made visible under a hidden
    // parent gets no WM_SHOW.
    if (wasShown != shownNow)
        WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT(shownNow), nullptr);
    return true;
}

bool Desktop::setParent(HWND hwnd, HWND newParent, bool redraw)
{
    Window* window = ownWindow(hwnd);
    if (!window)
        return failWith(PMERR_INVALID_HWND);
    LockHolder held(m_lock);
    Window* parent = find(newParent);
    if (!parent)
        return failWith(PMERR_INVALID_HWND);
    if (window->parent == parent)
        return true;
    // A frame's surface and its display window come and go with its place on the desktop.
    if (isRoot(*parent) || !window->parent || isRoot(*window->parent) || isInSubtree(newParent, *window))
        return failWith(PMERR_PARAMETER_OUT_OF_RANGE);
    // The old place must be exposed before the unlinking, while the rect still refers to the old
    // parent.
    if (redraw && isShowing(*window))
        exposeInParent(*window, window->rect);
    removeChild(*window);
    // The rect is left alone, so the window keeps the same offsets, now measured from the new
    // parent.
    insertChild(*parent, *window, HWND_TOP);
    if (redraw && isShowing(*window))
        invalidate(*window, window->bounds(), true);
    return true;
}

bool Desktop::enableWindow(HWND hwnd, bool enable)
{
    Window* window = ownWindow(hwnd);
    if (!window)
        return onOwnerThread(hwnd, [&] { return enableWindow(hwnd, enable); });
    bool changed = false;
    {
        LockHolder held(m_lock);
        changed = window->isEnabled() != enable;
        if (enable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
        // The test covers the whole subtree, so a child that holds the capture loses it too.
        if (!enable && m_capture != NULLHANDLE && isInSubtree(m_capture, *window))
            m_capture = NULLHANDLE;   // a disabled window loses the pointer it held
    }
    // Sent without the lock, and only when the state really changed.
    if (changed)
        WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(enable), nullptr);
    return true;
}

bool Desktop::enableWindowUpdate(HWND hwnd, bool enable)
{
    Window* window = ownWindow(hwnd);
    if (!window)
        return onOwnerThread(hwnd, [&] { return enableWindowUpdate(hwnd, enable); });
    LockHolder held(m_lock);
    // Drawing is switched off by clearing WS_VISIBLE without hiding anything; switching it on
    // again repaints the window.
    if (!enable) {
        window->style &= ~WS_VISIBLE;
        return true;
    }
    window->style |= WS_VISIBLE;
    if (isShowing(*window))
        invalidate(*window, window->bounds(), true);
    return true;
}

// The change is made in this window's slot, so others of its class are unaffected. The new
// procedure can pass on messages to the returned one.
PFNWP Desktop::subclass(Window& window, PFNWP procedure)
{
    Slot& s = slot(window.handle);
    PFNWP previous = s.procedure.load(std::memory_order_relaxed);
    s.procedure.store(procedure, std::memory_order_relaxed);
    return previous;
}

// ---- Display -------------------------------------------------------------------------------

void Desktop::retitle(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    // Only direct children of the desktop have a display window; other handles are ignored without
    // an error.
    if (!window || window->parent != m_desktop.get())
        return;
    LockHolder backendHeld(m_backendLock);
    backend().frameRetitled(frame, displayTitle(*window));
}

void Desktop::listFrame(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    // A frame that is already showing is left alone.
    if (!window || window->parent != m_desktop.get() || isShowing(*window))
        return;
    LockHolder backendHeld(m_backendLock);
    backend().frameListedHidden(frame);
}

void Desktop::minimise(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window || window->parent != m_desktop.get())
        return;
    LockHolder backendHeld(m_backendLock);
    backend().frameMinimised(frame);
}

void Desktop::restore(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window || window->parent != m_desktop.get())
        return;
    LockHolder backendHeld(m_backendLock);
    backend().frameRestored(frame);
}

// What the display calls a top-level window: the text its title bar shows, or its own.
std::string Desktop::displayTitle(Window& frame)
{
    // The first child with the title bar id decides, even if its text is empty. The caller holds
    // m_lock.
    for (Window* child : frame.children)
        if (child->id == FID_TITLEBAR)
            return child->text;
    return frame.text;
}

display::FrameTraits Desktop::traitsOf(Window& window)
{
    display::FrameTraits traits;
    traits.title = displayTitle(window);
    traits.popup = window.windowClass->name != WC_FRAME;
    // The owner may be a control deep inside a frame, but the display deals in top-level windows,
    // so its frame is used. No owner is set if it has been destroyed, has no frame, or lies in
    // this same window.
    if (Window* owner = find(window.owner))
        if (Window* ownerFrame = frameOf(*owner); ownerFrame && ownerFrame != &window)
            traits.owner = ownerFrame->handle;
    // A frame with both borders counts as sizable.
    traits.fixedSize = !traits.popup && (window.style & FS_DLGBORDER) && !(window.style & FS_SIZEBORDER);
    return traits;
}

// The caller holds m_lock, as this may create the backend: if initialize has not made one yet, a
// headless one is put in place and sets the desktop's size.
display::Backend& Desktop::backend()
{
    if (!m_backend) {
        m_backend = display::createHeadlessBackend();
        m_desktop->rect = m_backend->screen();
    }
    return *m_backend;
}

gpi::Rect Desktop::screen()
{
    LockHolder held(m_lock);
    return m_desktop->rect;
}

unsigned Desktop::presentedCount(HWND frame)
{
    LockHolder held(m_lock);
    display::Backend& display = backend();
    LockHolder backendHeld(m_backendLock);
    return display.presentedCount(frame);
}

void Desktop::useHeadless()
{
    LockHolder held(m_lock);
    // initialize reads this when it makes the backend, so setting it later does not change the one
    // in use.
    m_forceHeadless = true;
}

}
