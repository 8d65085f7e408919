// PostItem, PostOrDefer and RequestMutexPumping on the headless window manager, with real
// threads, a queue that fills up and a mutex another thread holds.
#include "WindowMessages.h"
#include "PmTest.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A window procedure records the user messages it receives in a shared, locked list, and the tests
// compare that list with what they posted. The fixture makes a queue and one recording window,
// then empties the list before each test. The mutex tests add a thread that holds the semaphore
// and a hook that replaces DosSleep, so waits are counted rather than timed. A hook has to be
// removed before the log it points to goes away.
std::mutex receivedLock;
std::vector<std::pair<HWND, ULONG>> received;   // guarded by receivedLock

MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Messages below WM_USER come from the window manager itself, for example on creation, and
    // would make the recorded list unpredictable.
    if (msg >= WM_USER) {
        std::lock_guard<std::mutex> hold(receivedLock);
        // The number and both parameters are folded into one sum, so a single comparison covers
        // all three: WM_USER + 1 with 10 and 100 is recorded as WM_USER + 111.
        received.emplace_back(hwnd, msg + LONGFROMMP(mp1) + LONGFROMMP(mp2));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Returns a copy made under the lock, so callers can walk it without holding the lock.
std::vector<std::pair<HWND, ULONG>> Received()
{
    std::lock_guard<std::mutex> hold(receivedLock);
    return received;
}

struct MessageWindows : ::testing::Test {
    void SetUp() override
    {
        pmtest::useHeadlessDisplay();
        hab = WinInitialize(0);
        // With a small queue, the test that posts until the queue is full needs few messages.
        hmq = WinCreateMsgQueue(hab, 8);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "Recording", RecordingProc, 0, 0));
        hwnd = WinCreateWindow(
            HWND_DESKTOP, "Recording", "", 0, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
        // The list outlives a single test. Pending messages are delivered first and the list is
        // cleared afterwards, so nothing from the set-up or an earlier test remains.
        pmtest::runUntilIdle(hab);
        std::lock_guard<std::mutex> hold(receivedLock);
        received.clear();
    }
    void TearDown() override
    {
        WinDestroyWindow(hwnd);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwnd = NULLHANDLE;
};

TEST_F(MessageWindows, PostItemReachesTheItemWithTheId)
{
    HWND item = WinCreateWindow(hwnd, "Recording", "", 0, 0, 0, 10, 10, hwnd, HWND_TOP, 42, nullptr, nullptr);
    ASSERT_NE(item, NULLHANDLE);
    EXPECT_TRUE(PostItem(hwnd, 42, WM_USER + 1, MPFROMLONG(10), MPFROMLONG(100)));
    // No child has the id 43, so the post is refused and nothing extra may appear in the list
    // below.
    EXPECT_FALSE(PostItem(hwnd, 43, WM_USER + 1, MPVOID, MPVOID));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Received(), (std::vector<std::pair<HWND, ULONG>> { { item, WM_USER + 111 } }));
}

TEST_F(MessageWindows, PostOrDeferDeliversOnceAFullQueueDrains)
{
    ULONG posted = 0;
    // Each message carries its index, and posting stops when the queue refuses one. The recorded
    // sums stay below WM_USER + 500 as long as fewer than 500 messages fit, which keeps them
    // distinct from the deferred message.
    while (WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(posted), MPVOID))
        ++posted;
    ASSERT_GT(posted, 0u);

    ASSERT_TRUE(PostOrDefer(hwnd, WM_USER + 500, MPVOID, MPVOID));   // the queue is full: a thread takes it
    std::this_thread::sleep_for(std::chrono::milliseconds(350));     // its first attempts meet the full queue

    auto arrived = [] {
        for (const auto& message : Received()) {
            if (message.second == WM_USER + 500)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(pmtest::runUntil(hab, arrived, 10000));
    std::vector<std::pair<HWND, ULONG>> all = Received();
    // One more than was queued: the retries delivered the deferred message once, and no queued
    // message was lost.
    ASSERT_EQ(all.size(), posted + 1);
    EXPECT_EQ(all.back().second, WM_USER + 500u);   // after everything that was queued before it

    EXPECT_TRUE(PostOrDefer(hwnd, WM_USER + 600, MPVOID, MPVOID));   // room again: posted at once
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Received().back().second, WM_USER + 600u);
}

// Holds a mutex semaphore on a thread of its own until told to let go.
struct HeldMutex {
    // Returns only when the thread owns the mutex. A separate thread is needed because a mutex
    // semaphore can be requested again by its owner, so a request on the thread that holds it
    // would succeed at once.
    HeldMutex()
    {
        EXPECT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), 0u);
        holder = std::thread([this] {
            DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT);
            taken = true;
            while (!letGo)
                std::this_thread::yield();
            DosReleaseMutexSem(mutex);
            released = true;
        });
        while (!taken)
            std::this_thread::yield();
    }
    ~HeldMutex()
    {
        // The flag must be set before the join or the holder would spin for ever. The handle is
        // closed after the join because the holder still releases it.
        letGo = true;
        holder.join();
        DosCloseMutexSem(mutex);
    }
    HMTX mutex = NULLHANDLE;
    std::thread holder;
    // The thread starts in the constructor's body, when these flags are already initialised
    // although they are declared after it.
    std::atomic<bool> taken { false }, letGo { false }, released { false };
};

// DosSleep on this thread is recorded instead of slept; after releaseAfter sleeps the holder
// lets go of the mutex.
struct SleepLog {
    std::vector<ULONG> sleeps;
    HeldMutex* held = nullptr;
    size_t releaseAfter = 0;
    static void record(void* context, ULONG ms)
    {
        SleepLog* log = static_cast<SleepLog*>(context);
        log->sleeps.push_back(ms);
        // Waiting for the release inside the hook means the very next request finds the mutex
        // free, which makes the number of sleeps exact.
        if (log->held && log->sleeps.size() == log->releaseAfter) {
            log->held->letGo = true;
            while (!log->held->released)
                std::this_thread::yield();
        }
    }
};

TEST_F(MessageWindows, RequestMutexPumpingGivesUpOnATimeOutInStepsOf50)
{
    HeldMutex held;
    struct Case {
        LONG timeout;
        size_t wantSleeps;
    };
    // The wait sleeps timeout / 50 times, rounded down: 49 gives none, 120 gives two and 1000
    // gives twenty.
    const Case cases[] = { { 0, 0 }, { 49, 0 }, { 50, 1 }, { 120, 2 }, { 1000, 20 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        SleepLog log;
        VlSetSleepHook(SleepLog::record, &log);
        QMSG qmsg {};
        EXPECT_EQ(RequestMutexPumping(hwnd, &qmsg, held.mutex, c.timeout), ERROR_TIMEOUT);
        VlSetSleepHook(nullptr, nullptr);
        EXPECT_EQ(log.sleeps, std::vector<ULONG>(c.wantSleeps, 50));
    }
}

TEST_F(MessageWindows, RequestMutexPumpingStopsForAWaitingMessageAndLeavesIt)
{
    HeldMutex held;
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER + 7, MPVOID, MPVOID));
    SleepLog log;
    VlSetSleepHook(SleepLog::record, &log);
    QMSG qmsg {};
    // The limit -1 sets no time-out, so only the waiting message can end this call while the mutex
    // stays held.
    EXPECT_EQ(RequestMutexPumping(hwnd, &qmsg, held.mutex, -1), ERROR_INTERRUPT);
    VlSetSleepHook(nullptr, nullptr);
    EXPECT_TRUE(log.sleeps.empty());
    // The message is copied out but not removed, which is why the pump below still delivers it.
    EXPECT_EQ(qmsg.msg, WM_USER + 7u);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Received(), (std::vector<std::pair<HWND, ULONG>> { { hwnd, WM_USER + 7 } }));
}

TEST_F(MessageWindows, RequestMutexPumpingTakesTheMutexOnceItIsFree)
{
    HeldMutex held;
    SleepLog log;
    log.held = &held;
    log.releaseAfter = 3;
    VlSetSleepHook(SleepLog::record, &log);
    // The message record may be null.
    EXPECT_EQ(RequestMutexPumping(hwnd, nullptr, held.mutex, -1), 0u);
    VlSetSleepHook(nullptr, nullptr);
    EXPECT_EQ(log.sleeps.size(), 3u);
    PID pid = 0;
    TID tid = 0;
    ULONG count = 0;
    ASSERT_EQ(DosQueryMutexSem(held.mutex, &pid, &tid, &count), 0u);
    // A count of 1 shows that the failed attempts left no extra ownership behind, so one release
    // frees the mutex before HeldMutex closes it.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DosReleaseMutexSem(held.mutex), 0u);

    EXPECT_EQ(RequestMutexPumping(hwnd, nullptr, HMTX(0xdead), 1000), ERROR_INVALID_HANDLE);
}

}
