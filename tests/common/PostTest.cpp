// PostTest.cpp: posting with retries against a real queue of one message, with DosSleep on
// the posting thread recorded instead of slept.
#include "Post.h"
#include "PmTest.h"
#include "SleepRecorder.h"
#include "vlos2.h"

#include <gtest/gtest.h>

namespace {

// Differs from the WM_USER that the tests use as filler, so Waiting can tell the posted message
// from the one that blocked the queue.
constexpr ULONG WMT_LINE = WM_USER + 1;

struct OneMessageQueue : ::testing::Test {
    void SetUp() override
    {
        pmtest::useHeadlessDisplay();
        hab = WinInitialize(0);
        // With room for a single message, one post fills the queue and the next one must wait.
        hmq = WinCreateMsgQueue(hab, 1);
        WinRegisterClass(hab, "PostTarget", WinDefWindowProc, 0, 0);
        hwnd = WinCreateWindow(
            HWND_OBJECT, "PostTarget", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Empties the queue while counting, so a second call finds nothing. Messages of other kinds
    // are removed too but not counted.
    int Waiting(ULONG msg)
    {
        int count = 0;
        QMSG message;
        while (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE))
            count += message.msg == msg;
        return count;
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwnd = NULLHANDLE;
};

}

TEST_F(OneMessageQueue, PostsAtOnceWhenThereIsRoom)
{
    ScopedSleepRecorder sleeps;
    EXPECT_EQ(PostRetry(hwnd, WMT_LINE, nullptr, nullptr), ULONG(TRUE));
    EXPECT_EQ(sleeps.count(), 0);
    EXPECT_EQ(Waiting(WMT_LINE), 1);
}

TEST_F(OneMessageQueue, ADestroyedWindowEndsTheAttemptsAtOnce)
{
    WinDestroyWindow(hwnd);
    ScopedSleepRecorder sleeps;
    ULONG result = PostRetry(hwnd, WMT_LINE, nullptr, nullptr);
    EXPECT_NE(result, 0u);
    // The result has three forms: TRUE when posted, 0 when the attempts run out, and otherwise an
    // error value whose low 16 bits hold the code.
    EXPECT_EQ(result & 0xffff, ULONG(PMERR_INVALID_HWND));
    EXPECT_EQ(sleeps.count(), 0);
}

TEST_F(OneMessageQueue, AQueueThatStaysFullGivesUpAfterTwentyAttempts)
{
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER, nullptr, nullptr));
    ScopedSleepRecorder sleeps;
    EXPECT_EQ(PostRetry(hwnd, WMT_LINE, nullptr, nullptr), 0u);
    // Twenty waits of 100 ms, so a sender is held up for about two seconds before it gives up.
    EXPECT_EQ(sleeps.sleeps(), std::vector<ULONG>(20, 100));
    EXPECT_EQ(Waiting(WMT_LINE), 0);
}

TEST_F(OneMessageQueue, RoomMadeDuringTheWaitsIsTaken)
{
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER, nullptr, nullptr));
    // Stands in for the window thread. The hook runs inside the third sleep, on the thread that
    // owns the queue, and removes the filler, so the next attempt succeeds and no fourth sleep
    // follows.
    struct Drainer {
        HAB hab;
        int sleeps = 0;
        static void OnSleep(void* self, ULONG)
        {
            auto* drainer = static_cast<Drainer*>(self);
            QMSG message;
            if (++drainer->sleeps == 3)
                WinPeekMsg(
                    drainer->hab, &message, NULLHANDLE, 0, 0, PM_REMOVE);   // the window thread catches up
        }
    } drainer { hab };
    VlSetSleepHook(Drainer::OnSleep, &drainer);
    ULONG result = PostRetry(hwnd, WMT_LINE, nullptr, nullptr);
    // The hook holds a pointer to a local object, so it is removed before that object goes away.
    VlSetSleepHook(nullptr, nullptr);
    EXPECT_EQ(result, ULONG(TRUE));
    EXPECT_EQ(drainer.sleeps, 3);
    EXPECT_EQ(Waiting(WMT_LINE), 1);
}

TEST_F(OneMessageQueue, ItemPostsReachTheChildWithTheId)
{
    HWND item = WinCreateWindow(hwnd, "PostTarget", "", 0, 0, 0, 0, 0, hwnd, HWND_TOP, 101, nullptr, nullptr);
    ScopedSleepRecorder sleeps;
    EXPECT_EQ(PostItemRetry(hwnd, 101, WMT_LINE, nullptr, nullptr), ULONG(TRUE));
    QMSG message;
    // Taking the message out checks its target and also frees the queue's only place before the
    // next post.
    ASSERT_TRUE(WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, item);
    // No item with that id: an invalid window, and nothing lands in the caller's own queue.
    EXPECT_EQ(PostItemRetry(hwnd, 102, WMT_LINE, nullptr, nullptr) & 0xffff, ULONG(PMERR_INVALID_HWND));
    EXPECT_EQ(Waiting(WMT_LINE), 0);
    EXPECT_EQ(sleeps.count(), 0);
}
