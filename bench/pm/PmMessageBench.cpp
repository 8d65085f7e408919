// PmMessageBench.cpp: messages per second through the window manager: a same-thread
// WinSendMsg against a plain virtual call, a WinSendMsg to another thread's window, and
// WinPostMsg from one thread with WinGetMsg and WinDispatchMsg on another.
#include "PmTest.h"
#include "vlpm.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// CountProc and CountingHandler both test for this one message and do the same small piece of work
// on it, so the timings differ by the cost of delivery alone.
constexpr ULONG WMB_COUNT = WM_USER + 1;
constexpr long SAME_THREAD_CALLS = 50'000'000;
constexpr long CROSS_THREAD_SENDS = 200'000;
constexpr long POSTS = 5'000'000;

// Raised on whichever thread owns the receiving window, hence atomic. Relaxed order is enough
// because nothing else is published through it: it only says how many messages have been handled.
std::atomic<long> handled = 0;

MRESULT EXPENTRY CountProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WMB_COUNT) {
        handled.fetch_add(1, std::memory_order_relaxed);
        return mp1;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Handler {
    virtual ~Handler() = default;
    virtual MRESULT handle(ULONG msg, MPARAM mp1, MPARAM mp2) = 0;
};

struct CountingHandler final : Handler {
    MRESULT handle(ULONG msg, MPARAM mp1, MPARAM) override
    {
        if (msg == WMB_COUNT)
            handled.fetch_add(1, std::memory_order_relaxed);
        return mp1;
    }
};

// The baseline is kept from being inlined away: the object comes through a volatile pointer.
CountingHandler counting;
Handler* volatile opaqueHandler = &counting;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints one measurement both ways: 5,000,000 messages in 0.5 s come out as 10,000,000 messages/s
// and 100.0 ns each. The count and the elapsed time must both be above zero.
void report(const char* what, long count, double elapsed)
{
    std::printf("%-44s %12.0f messages/s  (%.1f ns each)\n", what, count / elapsed, elapsed * 1e9 / count);
}

// A thread that owns one window and runs its loop until WM_QUIT.
class WindowThread {
public:
    WindowThread()
        : m_thread([this] {
            // The message queue and window are created on this thread because a window's messages
            // are delivered to the thread that made it. The class "Count" must already be
            // registered by then, which main does before it constructs a WindowThread.
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            m_hwnd = WinCreateWindow(
                HWND_OBJECT, "Count", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
            QMSG message;
            while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
                WinDispatchMsg(hab, &message);
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        })
    {
        // Returns only once the other thread has stored its handle, so hwnd() is usable as soon as
        // the object exists and thread start-up stays out of the timing.
        while (m_hwnd.load() == NULLHANDLE)
            std::this_thread::yield();
    }
    ~WindowThread()
    {
        // WM_QUIT makes WinGetMsg return FALSE, which ends the loop and lets the thread tear down
        // its own queue. The join must come before m_hwnd goes away, as the thread's lambda
        // captures this.
        WinPostMsg(m_hwnd, WM_QUIT, nullptr, nullptr);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }

private:
    // Declared before m_thread on purpose: members are initialised in this order, and the thread
    // may store into m_hwnd the moment it starts.
    std::atomic<HWND> m_hwnd = NULLHANDLE;
    std::thread m_thread;
};

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Count", CountProc, 0, 0);
    HWND local
        = WinCreateWindow(HWND_OBJECT, "Count", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);

    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < SAME_THREAD_CALLS; ++i)
        opaqueHandler->handle(WMB_COUNT, MPFROMLONG(i), nullptr);
    double virtualTime = seconds(start);
    report("virtual call (baseline)", SAME_THREAD_CALLS, virtualTime);

    start = std::chrono::steady_clock::now();
    for (long i = 0; i < SAME_THREAD_CALLS; ++i)
        WinSendMsg(local, WMB_COUNT, MPFROMLONG(i), nullptr);
    double sendTime = seconds(start);
    report("WinSendMsg, same thread", SAME_THREAD_CALLS, sendTime);
    std::printf("%-44s %12.2fx\n", "  same-thread send / virtual call", sendTime / virtualTime);

    {
        WindowThread other;
        start = std::chrono::steady_clock::now();
        for (long i = 0; i < CROSS_THREAD_SENDS; ++i)
            WinSendMsg(other.hwnd(), WMB_COUNT, MPFROMLONG(i), nullptr);
        report("WinSendMsg, to another thread", CROSS_THREAD_SENDS, seconds(start));
    }

    {
        // One thread posts as fast as the queue takes; this thread gets and dispatches.
        handled = 0;
        // Holds the poster back until the clock has been read, so creating the thread isn't
        // counted.
        std::atomic<bool> go = false;
        std::thread poster([&] {
            while (!go)
                std::this_thread::yield();
            for (long i = 0; i < POSTS; ++i) {
                while (!WinPostMsg(local, WMB_COUNT, MPFROMLONG(i), nullptr))
                    std::this_thread::yield();   // the queue is full: the reader catches up
            }
        });
        start = std::chrono::steady_clock::now();
        go = true;
        QMSG message;
        // The count is tested first: once the last post is handled the loop ends without another
        // WinGetMsg, which would wait on an empty queue. Every message has been posted by then, so
        // the join below is short.
        while (handled.load(std::memory_order_relaxed) < POSTS && WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &message);
        report("WinPostMsg + WinGetMsg/WinDispatchMsg, across", POSTS, seconds(start));
        poster.join();
    }

    {
        handled = 0;
        start = std::chrono::steady_clock::now();
        QMSG message;
        // One message is posted, fetched and dispatched per turn, so the queue stays short and no
        // retry for a full queue is needed here.
        for (long i = 0; i < POSTS; ++i) {
            WinPostMsg(local, WMB_COUNT, MPFROMLONG(i), nullptr);
            WinGetMsg(hab, &message, NULLHANDLE, 0, 0);
            WinDispatchMsg(hab, &message);
        }
        report("WinPostMsg + WinGetMsg/WinDispatchMsg, same", POSTS, seconds(start));
    }

    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
