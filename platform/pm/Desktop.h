// Desktop.h: the window manager's core. One desktop per process holds the handle table, the
// window tree under the desktop and object windows, the classes, the queues, focus, capture,
// the pointer and the keyboard, and the display backend. Entry points (Win*.cpp) check their
// arguments and call one method here.
//
// Threads: a window belongs to the thread that created it and its procedure runs only there.
// The desktop's lock (private: only these methods take it) guards the table, the tree and every
// window's fields; no lock is ever held while a window procedure runs, so a procedure may call
// anything. Lock order: the desktop's lock, then the open spaces' or one queue's lock, then the
// backend's lock.
#pragma once

#include "Lock.h"
#include "MessageQueue.h"
#include "OpenSpaces.h"
#include "ThreadState.h"
#include "Window.h"
#include "display/Backend.h"
#include "gpi/GpiCore.h"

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
    enum class Kind { PointerMove, Button, Key, Wheel } kind = Kind::PointerMove;
    gpi::Point point;
    int button = 0;          // 1 to 3
    bool down = false;       // of a wheel step: towards the user
    USHORT virtualKey = 0;   // VK_*, 0 for a plain character
    USHORT character = 0;
    UCHAR scanCode = 0;
    USHORT shiftFlags = 0;   // KC_SHIFT, KC_CTRL, KC_ALT
    uint64_t time = 0;
};

// Whether a presentation parameter a window lacks is looked up on its owners.
enum class Inherit { Yes, No };

// Which part of a window a presentation space opened for painting may draw.
enum class PaintArea { Update, Whole };

class Desktop : public display::InputSink {
public:
    static Desktop& instance();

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
    void wakeAllQueues();
    bool postToQueue(HMQ hmq, const QMSG& message);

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
    // Moves a child window, on the caller's thread, to the top of another parent's children; its
    // rectangle stays the same numbers, now in the new parent. Frames (top-level windows) and
    // moves under the window itself are refused with PMERR_PARAMETER_OUT_OF_RANGE.
    bool setParent(HWND hwnd, HWND newParent, bool redraw);
    bool enableWindow(HWND hwnd, bool enable);
    bool enableWindowUpdate(HWND hwnd, bool enable);
    PFNWP subclass(Window& window, PFNWP procedure);
    // A program listed a frame in its switch list: while hidden, the display may show it as an
    // icon its user brings it up from.
    void listFrame(HWND frame);
    // The display shows a frame as an icon, or as itself again.
    void minimise(HWND frame);
    void restore(HWND frame);
    // A frame's text changed: tell the display (which shows its title bar's text).
    void retitle(HWND frame);

    // ---- What entry points read and write of one window. Each method takes the lock itself;
    // where hwnd names no window it records PMERR_INVALID_HWND and fails, unless it says else.
    bool isWindow(HWND hwnd);             // false, and no error, for none or one being destroyed
    HWND relative(HWND hwnd, LONG cmd);   // QW_*: PMERR_PARAMETER_OUT_OF_RANGE for others
    HWND childWithId(HWND parent, USHORT id);
    struct Placement {
        gpi::Rect rect;   // in the parent's coordinates
        ULONG style = 0;
    };
    std::optional<Placement> placement(HWND hwnd);
    bool isEnabled(HWND hwnd);   // false, and no error, for none
    bool isShowing(HWND hwnd);   // false, and no error, for none
    // What to add to a point of from to have it in to's coordinates.
    std::optional<gpi::Point> offsetBetween(HWND from, HWND to);
    // The text a window keeps; none, and no error, for no window.
    std::string text(HWND hwnd);
    void setText(HWND hwnd, const std::string& text);
    MessageQueue* queueOf(HWND hwnd);   // no error for none
    HAB anchorOf(HWND hwnd);
    PFNWP classProcedure(HWND hwnd);   // no error for none

    // ---- Window words: pointers, ULONGs and USHORTs at byte offsets inside the class's
    // words, PMERR_PARAMETER_OUT_OF_RANGE where one does not fit, and the fields some indexes
    // name (QWP_PFNWP, QWL_STYLE, QWL_HMQ, QWS_ID).
    bool setWindowPtr(HWND hwnd, LONG index, PVOID value);
    PVOID windowPtr(HWND hwnd, LONG index);
    bool setWindowULong(HWND hwnd, LONG index, ULONG value);
    ULONG windowULong(HWND hwnd, LONG index);
    bool setWindowUShort(HWND hwnd, LONG index, USHORT value);
    USHORT windowUShort(HWND hwnd, LONG index);

    // ---- Presentation parameters. A window without a parameter of its own inherits its
    // owner's, up the owner chain, unless the caller asks for its own only.
    bool setPresParam(HWND hwnd, ULONG id, const uint8_t* bytes, ULONG count);
    // The first of id1 or id2 found (id1 first at each window); none, and no error, when the
    // window has neither.
    std::optional<PresParam> presParam(HWND hwnd, ULONG id1, ULONG id2, Inherit inherit);
    // The window's font ("8.Helv" unless a presentation parameter names another).
    std::optional<std::string> fontOf(HWND hwnd);

    // ---- Frames and dialogs. No error for none.
    void setFrameFlags(HWND frame, ULONG flags);
    bool setIcon(HWND frame, HPOINTER icon);
    HPOINTER icon(HWND frame);
    // A dialog that had no menu bar notes that one joined it; true the first time only.
    bool dialogGainsMenu(HWND frame);
    // A window's dialog state is made when it is first asked for.
    void makeDialog(HWND hwnd);
    void setDialogFirstItem(HWND hwnd, HWND item);
    // A modal loop starts: not dismissed yet; the first item, while it still exists.
    HWND restartDialog(HWND hwnd);
    // True once the dialog was dismissed (result is its result) or no longer exists (DID_ERROR).
    bool dialogOver(HWND hwnd, ULONG& result);
    void dismissDialog(HWND hwnd, ULONG result);

    // ---- Painting: update areas, presentation spaces and scrolling. Area none: the whole window.
    // Invalidating a window that shows nowhere succeeds and marks nothing.
    bool invalidateWindow(HWND hwnd, std::optional<gpi::Rect> area, bool children);
    bool validateWindow(HWND hwnd, std::optional<gpi::Rect> area, bool children);
    std::optional<gpi::Rect> updateArea(HWND hwnd);
    // The first window of queue, parent before child, that has something to paint.
    HWND windowToPaint(MessageQueue& queue, const MessageFilter& filter);
    // A space of the caller's own window that draws where the window shows; painting the update
    // area validates it. painted: the area it may draw, in window coordinates.
    HPS openSpace(HWND hwnd, PaintArea area, gpi::Rect* painted);
    // Closes a space openSpace gave and notes what it may have drawn; PMERR_INVALID_PARAMETER
    // for any other.
    bool closeSpace(HPS hps);
    struct Scroll {
        gpi::Point by;
        std::optional<gpi::Rect> area;   // none: the whole window
        std::optional<gpi::Rect> clip;
        ULONG flags = 0;   // SW_*
    };
    // Moves the pixels of the caller's own window; answers what the move left uncovered.
    std::optional<gpi::Rect> scroll(HWND hwnd, const Scroll& scroll);
    void presentFramesOf(MessageQueue& queue);
    // What the test driver reads: one pixel of the frame's surface under a window point (0
    // outside it), and the window's visible part written as a PNG file.
    ULONG pixelAt(HWND hwnd, gpi::Point point);
    bool writeVisiblePng(HWND hwnd, const std::string& pngPath);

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
    // A wheel step scrolls the window under the pointer a line (WM_VSCROLL), or the owner of
    // the scroll bar there.
    void wheelTurned(bool up, gpi::Point desktopPoint) override;
    // The display made a frame the active window: the focus goes into it, to the window there
    // that had it last (a dialog's first item the first time).
    void frameActivatedByUser(HWND frame) override;
    // The frame is shown, by its own thread.
    void frameShownByUser(HWND frame) override;
    // Owner thread: places its frames where the display's user moved them since, and gives the
    // focus to the one the user activated.
    void applyUserMoves(MessageQueue& queue);

    // ---- Display.
    gpi::Rect screen();
    void useHeadless();
    unsigned presentedCount(HWND frame);

private:
    Desktop();
    Window* find(HWND hwnd) REQUIRES(m_lock);
    // The window, or none with PMERR_INVALID_HWND recorded.
    Window* findOrFail(HWND hwnd) REQUIRES(m_lock);
    MessageQueue* queueOfHandle(HMQ hmq) REQUIRES(m_lock);
    gpi::Point originOnDesktop(const Window& window) REQUIRES(m_lock);
    Window* frameOf(Window& window) REQUIRES(m_lock);
    bool isShowing(const Window& window) REQUIRES(m_lock);
    DialogState* dialogOf(HWND hwnd) REQUIRES(m_lock);
    template <typename T> bool storeWindowWord(HWND hwnd, LONG index, T value);
    template <typename T> T loadWindowWord(HWND hwnd, LONG index);
    void invalidate(Window& window, gpi::Rect area, bool children) REQUIRES(m_lock);
    void validate(Window& window, gpi::Rect area, bool children) REQUIRES(m_lock);
    // Where window's drawing lands: its frame's surface, its origin there and the clip.
    struct Canvas {
        Window* frame = nullptr;
        gpi::Point origin;
        gpi::Rect clip;                    // surface coordinates
        std::vector<gpi::Rect> excluded;   // visible siblings above window and ancestors
    };
    Canvas canvasOf(Window& window) REQUIRES(m_lock);
    void noteDrawn(Window& frame, gpi::Rect area) REQUIRES(m_lock);
    const PresParam* findPresParam(Window& window, ULONG id1, ULONG id2, Inherit inherit) REQUIRES(m_lock);
    std::string fontOf(Window& window) REQUIRES(m_lock);
    gpi::PSDefaults psDefaultsOf(Window& window) REQUIRES(m_lock);
    enum class Delivery { Answered, NoThread, Gone };
    Delivery deliver(SentMessage& message);
    HWND allocateHandle(Window* window, uintptr_t thread, PFNWP procedure) REQUIRES(m_lock);
    void releaseHandle(Window& window) REQUIRES(m_lock);
    void destroyTree(Window& window);
    void insertChild(Window& parent, Window& child, HWND insertBehind) REQUIRES(m_lock);
    void removeChild(Window& child) REQUIRES(m_lock);
    void exposeInParent(Window& window, gpi::Rect area) REQUIRES(m_lock);
    bool isInSubtree(HWND hwnd, Window& root) REQUIRES(m_lock);
    display::Backend& backend() REQUIRES(m_lock);
    std::string displayTitle(Window& frame) REQUIRES(m_lock);
    display::FrameTraits traitsOf(Window& window) REQUIRES(m_lock);
    void applyPresParams(Window& window, PVOID block) REQUIRES(m_lock);
    std::vector<QMSG> routeInput(const RawInput& input);
    std::vector<QMSG> routePointer(const RawInput& input);
    std::vector<QMSG> routeKey(const RawInput& input);
    void hitCandidates(Window& window, gpi::Point point, std::vector<HWND>& out) REQUIRES(m_lock);

    Lock m_lock;
    std::unique_ptr<Slot[]> m_slots;
    std::vector<uint32_t> m_freeSlots GUARDED_BY(m_lock);
    uint32_t m_nextSlot GUARDED_BY(m_lock);
    std::unique_ptr<Window> m_desktop;
    std::unique_ptr<Window> m_object;

    std::map<std::string, std::unique_ptr<WindowClass>> m_classes GUARDED_BY(m_lock);
    std::vector<std::unique_ptr<MessageQueue>> m_queues GUARDED_BY(m_lock);
    ULONG m_nextAnchor GUARDED_BY(m_lock) = 1;

    HWND m_focus GUARDED_BY(m_lock) = NULLHANDLE;
    HWND m_activeFrame GUARDED_BY(m_lock) = NULLHANDLE;   // the frame the focus is in
    HWND m_capture GUARDED_BY(m_lock) = NULLHANDLE;
    gpi::Point m_pointer GUARDED_BY(m_lock);

    std::deque<RawInput> m_raw GUARDED_BY(m_lock);
    std::atomic<bool> m_rawPending = false;
    int m_inputInFlight GUARDED_BY(m_lock) = 0;
    bool m_routing GUARDED_BY(m_lock) = false;
    std::vector<USHORT> m_keysDown GUARDED_BY(m_lock);
    struct ButtonPress {
        HWND hwnd = NULLHANDLE;
        int button = 0;
        uint64_t time = 0;
        gpi::Point point;
        bool wasDoubleClick = false;
    } m_lastPress GUARDED_BY(m_lock);

    Lock m_backendLock ACQUIRED_AFTER(m_lock);   // alone, or after lock
    std::unique_ptr<display::Backend> m_backend GUARDED_BY(m_lock);
    bool m_forceHeadless GUARDED_BY(m_lock) = false;

    OpenSpaces m_spaces;   // alone, or after m_lock
};

// A window procedure call on the calling thread; the window must be the caller's.
MRESULT callProcedure(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}
