// MessageQueue.h: one thread's message queue. Other threads append posted messages, sent
// messages and routed input under the queue's lock; only the owning thread takes them out and
// runs window procedures, never while holding a lock. Lock order: the desktop's lock, then a
// queue's lock; a thread holds at most one queue's lock at a time.
#pragma once

#include "vlannotations.h"
#include "vlpm.h"

#include "Lock.h"
#include "ThreadState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace pm {

// The lock and wake-up of a thread that may wait: a queue's own, or a thread-local one for a
// thread without a queue that waits for a message it sent.
struct Waiter {
    Lock lock;
    std::condition_variable wake;
};

// A message sent to another thread's window. It lives on the sender's stack; the receiver
// writes the result and sets done under reply->lock, and touches it no more after that.
struct SentMessage {
    HWND hwnd = NULLHANDLE;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    MRESULT result = nullptr;
    bool done = false;
    Waiter* reply = nullptr;
    const std::function<bool()>* work = nullptr;   // set: run this instead of a procedure
};

struct Timer {
    HWND hwnd = NULLHANDLE;
    ULONG id = 0;
    ULONG interval = 0;
    uint64_t due = 0;
};

// Which messages a WinGetMsg or WinPeekMsg takes: one window (or all) and a range of
// message numbers (0, 0 for all).
struct MessageFilter {
    HWND hwnd = NULLHANDLE;
    ULONG first = 0;
    ULONG last = 0;
    bool matches(HWND target, ULONG msg) const
    {
        if (hwnd != NULLHANDLE && target != hwnd)
            return false;
        if (first == 0 && last == 0)
            return true;
        return msg >= first && msg <= last;
    }
};

enum class Take { Remove, Keep };
enum class Block { Wait, NoWait };

class MessageQueue {
public:
    static constexpr size_t DEFAULT_CAPACITY = 1024;

    MessageQueue(HAB hab, HMQ hmq, size_t capacity);

    HAB hab() const { return m_hab; }
    HMQ handle() const { return m_hmq; }
    bool isOwnedByCaller() const { return m_thread == currentThread(); }

    // Any thread. False when the queue is full or gone (the reason is the caller's error).
    enum class PostResult { Posted, Full, Gone };
    PostResult post(const QMSG& message);
    // Any thread: a sent message to run on the owner; false when the queue is gone.
    bool deliverSent(SentMessage& message);
    // Any thread: routed input, which never counts against the capacity.
    void deliverInput(const QMSG& message);
    // Any thread: a window of this queue has something to paint, or something else changed.
    void notePaint();
    void wake();

    // Owner thread. The next message for filter, as WinGetMsg (Block::Wait) or WinPeekMsg
    // (Block::NoWait) would give it; sent messages are processed on the way. False when
    // nothing matched (never with Block::Wait).
    bool next(QMSG& out, const MessageFilter& filter, Take take, Block block);
    // Owner thread: runs every sent message now waiting. True when it ran any.
    bool serveSent();
    // Owner thread, while it waits for a message it sent itself to be processed.
    void waitForReply(SentMessage& message);

    // Timers of this queue's windows (any thread).
    ULONG startTimer(HWND hwnd, ULONG id, ULONG interval);
    bool stopTimer(HWND hwnd, ULONG id);
    void dropTimersOf(HWND hwnd);

    // Owner thread, when the queue is destroyed: every message still waiting is answered
    // with 0 and later posts fail. Returns how many routed input messages were dropped or
    // taken and not yet handled.
    size_t close();
    // Owner thread: waits up to limit for anything to arrive; true when something did.
    bool waitForArrival(std::chrono::milliseconds limit);

    Waiter& waiter() { return m_waiter; }

    // Set when the display's user moved one of this queue's frames (see Desktop).
    std::atomic<bool> userMoves = false;
    // Set when one of this queue's frames has drawn pixels the display has not been given.
    std::atomic<bool> framesDrawn = false;

private:
    bool takePosted(QMSG& out, const MessageFilter& filter, Take take) REQUIRES(m_waiter.lock);
    bool takeInput(QMSG& out, const MessageFilter& filter, Take take) REQUIRES(m_waiter.lock);
    bool takeTimer(QMSG& out, const MessageFilter& filter, Take take, uint64_t now) REQUIRES(m_waiter.lock);
    uint64_t nextTimerDue() const REQUIRES(m_waiter.lock);
    void pokeLocked() REQUIRES(m_waiter.lock);
    // Hands drawn frames to the display: now, or when PRESENT_INTERVAL passed since last time,
    // so a queue that always has messages still shows what it draws.
    void presentIfDue(bool now);

    static constexpr std::chrono::milliseconds PRESENT_INTERVAL { 20 };

    const HAB m_hab;
    const HMQ m_hmq;
    const uintptr_t m_thread;   // currentThread() of the owner
    Waiter m_waiter;
    std::deque<QMSG> m_posted GUARDED_BY(m_waiter.lock);
    size_t m_capacity;
    std::deque<SentMessage*> m_inbox GUARDED_BY(m_waiter.lock);
    std::deque<QMSG> m_input GUARDED_BY(m_waiter.lock);
    std::vector<Timer> m_timers GUARDED_BY(m_waiter.lock);
    ULONG m_nextSystemTimer GUARDED_BY(m_waiter.lock) = TID_USERMAX + 1;
    bool m_paintHint GUARDED_BY(m_waiter.lock) = false;
    bool m_waiting GUARDED_BY(m_waiter.lock) = false;
    bool m_alive GUARDED_BY(m_waiter.lock) = true;
    uint64_t m_arrivals GUARDED_BY(m_waiter.lock) = 0;
    // Owner thread only: input messages taken out and still being handled, and when frames
    // were last presented.
    int m_inputHeld = 0;
    std::chrono::steady_clock::time_point m_lastPresent;

    friend class Desktop;
};

}
