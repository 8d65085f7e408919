// Desktop.h: the window manager's core. One desktop per process holds the handle table, the
// window tree under the desktop and object windows, the classes, the queues, focus, capture,
// the pointer and the keyboard, and the display backend. Entry points (Win*.cpp) check their
// arguments and call one method here.
//
// Threads: a window belongs to the thread that created it and its procedure runs only there.
// Desktop::lock guards the table, the tree and every window's fields; no lock is ever held
// while a window procedure runs, so a procedure may call anything. Lock order: Desktop::lock,
// then one queue's lock, then the backend's lock.
#pragma once

#include "Lock.h"
#include "MessageQueue.h"
#include "ThreadState.h"
#include "Window.h"
#include "display/Backend.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm {

// The arguments of WinCreateWindow, checked.
struct CreateArgs {
    HWND parent = NULLHANDLE;
    std::string className;
    std::string text;
    ULONG style = 0;
    gpi::Rect rect;
    HWND owner = NULLHANDLE;
    HWND insertBehind = HWND_TOP;
    ULONG id = 0;
    PVOID controlData = nullptr;
    PVOID presParams = nullptr;
};

// Raw input from a backend or the test driver, in desktop coordinates.
struct RawInput {
    enum class Kind { PointerMove, Button, Key } kind = Kind::PointerMove;
    gpi::Point point;
    int button = 0;   // 1 to 3
    bool down = false;
    USHORT virtualKey = 0;   // VK_*, 0 for a plain character
    USHORT character = 0;
    UCHAR scanCode = 0;
    USHORT shiftFlags = 0;   // KC_SHIFT, KC_CTRL, KC_ALT
    uint64_t time = 0;
};

class Desktop : public display::InputSink {
public:
    static Desktop& instance();

    Lock lock;

    // ---- Handles. A handle is a slot index in the low 16 bits and the slot's generation in
    // the high 16 bits, so a destroyed window's handle stays dead when its slot is reused.
    struct Slot {
        std::atomic<HWND> handle = NULLHANDLE;
        std::atomic<Window*> window = nullptr;
        std::atomic<uintptr_t> thread = 0;   // currentThread() of the owner
        std::atomic<PFNWP> procedure = nullptr;
        uint16_t generation = 0;
    };
    Slot& slot(HWND hwnd) { return m_slots[hwnd & 0xffff]; }
    // The window, when hwnd names a live window of the calling thread; no lock needed, since
    // only this thread can destroy it.
    Window* ownWindow(HWND hwnd)
    {
        Slot& s = slot(hwnd);
        if (s.handle.load(std::memory_order_acquire) != hwnd || hwnd == NULLHANDLE)
            return nullptr;
        if (s.thread.load(std::memory_order_relaxed) != currentThread())
            return nullptr;
        return s.window.load(std::memory_order_relaxed);
    }
    Window* find(HWND hwnd) REQUIRES(lock);
    Window& desktopWindow() { return *m_desktop; }
    Window& objectWindow() { return *m_object; }
    bool isRoot(const Window& window) const
    {
        return &window == m_desktop.get() || &window == m_object.get();
    }

    // ---- Anchor blocks and queues.
    HAB initialize();
    bool terminate(HAB hab);
    MessageQueue* createQueue(size_t capacity);
    bool destroyQueue(MessageQueue& queue);
    MessageQueue* queueOfHandle(HMQ hmq) REQUIRES(lock);
    void wakeAllQueues();

    // ---- Messages.
    MRESULT sendSlow(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // Runs work on hwnd's thread, as a sent message that no procedure sees, and waits for it:
    // what another thread asks of a window is done by the window's own thread.
    bool onOwnerThread(HWND hwnd, const std::function<bool()>& work);
    bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    MRESULT dispatch(const QMSG& message);

    // ---- Classes. Registering a name again replaces its procedure, style and word count.
    bool registerClass(const std::string& name, PFNWP procedure, ULONG style, ULONG wordBytes);
    std::optional<WindowClass> classInfo(const std::string& name);

    // ---- Windows.
    HWND createWindow(const CreateArgs& args);
    bool destroyWindow(HWND hwnd);
    bool setWindowPos(HWND hwnd, HWND insertBehind, gpi::Rect rect, ULONG flags);
    bool enableWindow(HWND hwnd, bool enable);
    bool enableWindowUpdate(HWND hwnd, bool enable);
    PFNWP subclass(Window& window, PFNWP procedure);
    // A frame's text changed: tell the display.
    void retitle(HWND frame);
    gpi::Point originOnDesktop(const Window& window) REQUIRES(lock);
    Window* frameOf(Window& window) REQUIRES(lock);
    bool isShowing(const Window& window) REQUIRES(lock);

    // ---- Painting: update areas, WM_PAINT, surfaces and presentation.
    void invalidate(Window& window, gpi::Rect area, bool children) REQUIRES(lock);
    void validate(Window& window, gpi::Rect area, bool children) REQUIRES(lock);
    // The first window of queue, parent before child, that has something to paint.
    HWND windowToPaint(MessageQueue& queue, const MessageFilter& filter);
    // Where window's drawing lands: its frame's surface, its origin there and the clip.
    struct Canvas {
        Window* frame = nullptr;
        gpi::Point origin;
        gpi::Rect clip;                    // surface coordinates
        std::vector<gpi::Rect> excluded;   // visible siblings above window and ancestors
    };
    Canvas canvasOf(Window& window) REQUIRES(lock);
    void noteDrawn(Window& frame, gpi::Rect area) REQUIRES(lock);
    void presentFramesOf(MessageQueue& queue);

    // ---- Focus, capture, pointer and keyboard.
    bool setFocus(HWND hwnd, ULONG flags);
    HWND focus();
    bool setCapture(HWND hwnd);
    HWND capture();
    gpi::Point pointer();
    void injectInput(const RawInput& input);
    // Routes waiting raw input, one event at a time: the next only after the thread that got
    // the previous one has handled it (taken it out, dispatched it and asked for a message
    // again), as input is read in order across all threads.
    void pumpInput();
    // A queue's owner handled count input messages it had taken out.
    void inputHandled(int count);
    bool hasRawInput() const { return m_rawPending.load(std::memory_order_acquire); }

    // display::InputSink
    void pointerMoved(gpi::Point desktopPoint) override;
    void buttonChanged(int button, bool down, gpi::Point desktopPoint) override;
    void keyChanged(
        USHORT virtualKey, USHORT character, UCHAR scanCode, bool down, USHORT shiftFlags) override;
    void frameMovedByUser(HWND frame, gpi::Rect desktopRect) override;
    void frameCloseRequested(HWND frame) override;
    // Owner thread: places its frames where the display's user moved them since.
    void applyUserMoves(MessageQueue& queue);

    // ---- Display.
    gpi::Rect screen();
    void useHeadless();
    unsigned presentedCount(HWND frame);

private:
    Desktop();
    enum class Delivery { Answered, NoThread, Gone };
    Delivery deliver(SentMessage& message);
    HWND allocateHandle(Window* window, uintptr_t thread, PFNWP procedure) REQUIRES(lock);
    void releaseHandle(Window& window) REQUIRES(lock);
    void destroyTree(Window& window);
    void insertChild(Window& parent, Window& child, HWND insertBehind) REQUIRES(lock);
    void removeChild(Window& child) REQUIRES(lock);
    void exposeInParent(Window& window, gpi::Rect area) REQUIRES(lock);
    bool isInSubtree(HWND hwnd, Window& root) REQUIRES(lock);
    display::Backend& backend() REQUIRES(lock);
    void applyPresParams(Window& window, PVOID block) REQUIRES(lock);
    std::vector<QMSG> routeInput(const RawInput& input);
    std::vector<QMSG> routePointer(const RawInput& input);
    std::vector<QMSG> routeKey(const RawInput& input);
    void hitCandidates(Window& window, gpi::Point point, std::vector<HWND>& out) REQUIRES(lock);

    std::unique_ptr<Slot[]> m_slots;
    std::vector<uint32_t> m_freeSlots GUARDED_BY(lock);
    uint32_t m_nextSlot GUARDED_BY(lock);
    std::unique_ptr<Window> m_desktop;
    std::unique_ptr<Window> m_object;

    std::map<std::string, std::unique_ptr<WindowClass>> m_classes GUARDED_BY(lock);
    std::vector<std::unique_ptr<MessageQueue>> m_queues GUARDED_BY(lock);
    ULONG m_nextAnchor GUARDED_BY(lock) = 1;

    HWND m_focus GUARDED_BY(lock) = NULLHANDLE;
    HWND m_capture GUARDED_BY(lock) = NULLHANDLE;
    gpi::Point m_pointer GUARDED_BY(lock);

    std::deque<RawInput> m_raw GUARDED_BY(lock);
    std::atomic<bool> m_rawPending = false;
    int m_inputInFlight GUARDED_BY(lock) = 0;
    bool m_routing GUARDED_BY(lock) = false;
    std::vector<USHORT> m_keysDown GUARDED_BY(lock);
    struct ButtonPress {
        HWND hwnd = NULLHANDLE;
        int button = 0;
        uint64_t time = 0;
        gpi::Point point;
        bool wasDoubleClick = false;
    } m_lastPress GUARDED_BY(lock);

    Lock m_backendLock ACQUIRED_AFTER(lock);   // alone, or after lock
    std::unique_ptr<display::Backend> m_backend GUARDED_BY(lock);
    bool m_forceHeadless GUARDED_BY(lock) = false;
};

// A window procedure call on the calling thread; the window must be the caller's.
MRESULT callProcedure(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}
