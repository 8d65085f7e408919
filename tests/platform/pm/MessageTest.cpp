// MessageTest.cpp: message order, sending across threads and the ways a post fails.
#include "PmFixture.h"

#include <atomic>
#include <thread>

namespace {

// These three lie just above WM_USER, so a RecordedNumbers range of WM_USER to WM_USER + 10 takes
// them in and leaves out system messages such as WM_CREATE.
constexpr ULONG WMT_A = WM_USER + 1;
constexpr ULONG WMT_B = WM_USER + 2;
constexpr ULONG WMT_C = WM_USER + 3;

}

// Three posted messages are already waiting when C is sent, yet the Recorder must note C first. C
// is missing from the list of messages WinGetMsg returned, because a sent message goes straight to
// the procedure.
TEST_F(PmThread, PostedMessagesComeOutInOrderAfterSentOnes)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    // Handles what creating the visible frame left to do, so that the loop further down meets just
    // the test's own messages.
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    for (ULONG msg : { WMT_A, WMT_B, WMT_A })
        ASSERT_TRUE(WinPostMsg(hwnd, msg, MPFROMLONG(msg), nullptr));
    // A message sent from another thread while these wait is handled first, inside WinGetMsg.
    std::thread sender([&] { WinSendMsg(hwnd, WMT_C, nullptr, nullptr); });
    // WMT_C is sent but not posted, so the peek with that filter returns FALSE and leaves A, B, A
    // in the queue. Peeking still lets the waiting send run, and the loop ends once the Recorder
    // has noted it.
    while (RecordedNumbers(hwnd, WM_USER, WM_USER + 10).empty()) {
        QMSG message;
        ASSERT_FALSE(WinPeekMsg(hab, &message, NULLHANDLE, WMT_C, WMT_C, PM_REMOVE));
    }
    // The Recorder ran on this thread inside the peek, so the answer has been given by now and the
    // join does not wait for this thread.
    sender.join();
    QMSG message;
    std::vector<ULONG> got;
    // Posted last, so the three messages come out before it. WinGetMsg returns FALSE for WM_QUIT,
    // which ends the loop and keeps it out of got.
    WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) {
        got.push_back(message.msg);
        WinDispatchMsg(hab, &message);
    }
    EXPECT_EQ(got, (std::vector<ULONG> { WMT_A, WMT_B, WMT_A }));
    EXPECT_EQ(
        RecordedNumbers(hwnd, WM_USER, WM_USER + 10), (std::vector<ULONG> { WMT_C, WMT_A, WMT_B, WMT_A }));
}

// The cases share one queue and build on each other, so their order matters. It starts as A, B, C:
// the first case leaves it so, the second takes B, the third takes C and the fourth finds A.
TEST_F(PmThread, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage)
{
    HWND first = MakeFrame(0, 0, 10, 10);
    HWND second = MakeFrame(20, 0, 10, 10);
    pmtest::runUntilIdle(hab);
    WinPostMsg(first, WMT_A, nullptr, nullptr);
    WinPostMsg(second, WMT_B, nullptr, nullptr);
    WinPostMsg(first, WMT_C, nullptr, nullptr);

    struct Case {
        const char* why;
        HWND filter;
        // A range of 0 to 0 means no filter on the message number.
        ULONG first, last, flags;
        HWND wantHwnd;
        ULONG wantMsg;
    };
    const Case cases[] = {
        { "no removal leaves the first in place", NULLHANDLE, 0, 0, PM_NOREMOVE, first, WMT_A },
        { "a window filter skips other windows", second, 0, 0, PM_REMOVE, second, WMT_B },
        { "a range skips smaller numbers", NULLHANDLE, WMT_C, WMT_C, PM_REMOVE, first, WMT_C },
        { "what is left comes out", NULLHANDLE, 0, 0, PM_REMOVE, first, WMT_A },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QMSG message {};
        ASSERT_TRUE(WinPeekMsg(hab, &message, c.filter, c.first, c.last, c.flags));
        EXPECT_EQ(message.hwnd, c.wantHwnd);
        EXPECT_EQ(message.msg, c.wantMsg);
    }
    // Three of the four cases removed a message, so nothing may be left now.
    QMSG message;
    EXPECT_FALSE(WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE));
}

// A sends to B; B's procedure sends back to A, which is waiting in its own send: both run.
TEST_F(PmThread, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    // A member function of a local class cannot use the test's automatic variables, so what
    // Peer::Proc needs is static.
    static HWND mine;
    static HWND theirs;
    // Written on the peer's thread and read on this one, hence atomic.
    static std::atomic<pthread_t> ranOn;
    // Set before the peer starts, because its procedure sends to this handle.
    mine = MakeFrame(0, 0, 10, 10);
    struct Peer {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WMT_A) {
                ranOn = pthread_self();
                LONG back = LONGFROMMR(WinSendMsg(mine, WMT_B, mp1, nullptr));   // across, while A waits
                // The factor ten marks the result as one that passed through this procedure: the
                // Recorder's 7 becomes 70.
                return MRFROMLONG(back * 10);
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    };
    // Has to be in place before the first send, since the inner send is answered from it.
    AnswerWith(WMT_B, MRFROMLONG(7));
    // The QueueThread constructor returns after the body has run, so theirs is set by the time it
    // is used below. Returning true starts the message loop in which the peer receives WMT_A.
    QueueThread peer([](HAB theirHab) {
        WinRegisterClass(theirHab, "Peer", Peer::Proc, 0, 0);
        theirs = WinCreateWindow(
            HWND_OBJECT, "Peer", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
        return true;
    });
    // 3 goes to the peer as mp1, comes back to this thread with WMT_B, is answered with 7, and the
    // peer returns 7 * 10 = 70. This thread has to run the Recorder while it waits here, or
    // neither send would end.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(theirs, WMT_A, MPFROMLONG(3), nullptr)), 70u);
    EXPECT_FALSE(pthread_equal(ranOn.load(), pthread_self()));   // B's procedure ran on B's thread
    std::vector<Recorded> got = RecordedMessages();
    ASSERT_FALSE(got.empty());
    // The inner send is the last thing the frame got, with the 3 passed on unchanged.
    EXPECT_EQ(got.back().msg, WMT_B);
    EXPECT_EQ(LONGFROMMP(got.back().mp1), 3u);
    // The destructor of peer joins its thread, which stays in its loop until WM_QUIT comes.
    WinPostMsg(theirs, WM_QUIT, nullptr, nullptr);
}

// The worker calls neither WinInitialize nor WinCreateMsgQueue, and still has to get the answer
// that the Recorder gives on this thread.
TEST_F(PmThread, ThreadsWithoutAQueueSendAndWaitForTheResult)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    AnswerWith(WMT_A, MRFROMLONG(42));
    std::atomic<LONG> result = 0;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = LONGFROMMR(WinSendMsg(hwnd, WMT_A, nullptr, nullptr));
        // Set after result, so whoever sees done also finds the result in place.
        done = true;
    });
    // The frame belongs to this thread, so messages must be handled here before the join; joining
    // first would leave the two threads waiting for each other.
    EXPECT_TRUE(pmtest::runUntil(hab, [&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
}

TEST_F(PmThread, SendingToAWindowWhoseThreadEndsGivesZero)
{
    static HWND theirs;
    std::atomic<bool> sent = false;
    // Starts at 1, so a 0 at the end must have come from the send.
    std::atomic<LONG> result = 1;
    {
        QueueThread peer([](HAB theirHab) {
            WinRegisterClass(theirHab, "Quiet", WinDefWindowProc, 0, 0);
            theirs = WinCreateWindow(
                HWND_OBJECT, "Quiet", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
            return false;   // no loop: the queue is destroyed with the send still waiting
        });
        // The peer reports ready before it destroys its queue, so the send may find the queue
        // still there or already gone. Both have to give 0 rather than wait for ever.
        std::thread sender([&] {
            sent = true;
            result = LONGFROMMR(WinSendMsg(theirs, WMT_A, nullptr, nullptr));
        });
        // Joined while peer is still in scope. The peer needs no WM_QUIT, since its body returned
        // false.
        sender.join();
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(result.load(), 0);
}

TEST_F(PmThread, PostFailsOnDeadWindowsAndFullQueues)
{
    HWND dead = MakeFrame(0, 0, 10, 10);
    ASSERT_TRUE(WinDestroyWindow(dead));
    // Static so that the lambda can set it without capturing anything.
    static HWND ended;
    {
        QueueThread gone([](HAB theirHab) {
            WinRegisterClass(theirHab, "Quiet", WinDefWindowProc, 0, 0);
            ended = WinCreateWindow(
                HWND_OBJECT, "Quiet", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
            return false;
        });
    }   // joined: its queue and window are gone
    // A queue of our own that holds two messages.
    WinDestroyMsgQueue(hmq);
    // Kept in hmq so that TearDown destroys this queue in place of the first one. The frame is
    // made afterwards and so belongs to it.
    hmq = WinCreateMsgQueue(hab, 2);
    HWND small = MakeFrame(0, 0, 10, 10);
    pmtest::runUntilIdle(hab);
    // The queue was emptied just before, so these two posts bring it exactly to its limit of two.
    ASSERT_TRUE(WinPostMsg(small, WMT_A, nullptr, nullptr));
    ASSERT_TRUE(WinPostMsg(small, WMT_A, nullptr, nullptr));

    struct Case {
        const char* why;
        HWND hwnd;
        ULONG wantError;
    };
    const Case cases[] = {
        { "a destroyed window", dead, PMERR_INVALID_HWND },
        { "a window whose thread ended", ended, PMERR_INVALID_HWND },
        { "a handle that never was", 0x7fff1234, PMERR_INVALID_HWND },
        { "a full queue", small, PMERR_QUEUE_FULL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Reading the error also resets it, so the value checked below comes from this case's post
        // and not from an earlier one.
        WinGetLastError(hab);
        EXPECT_FALSE(WinPostMsg(c.hwnd, WMT_B, nullptr, nullptr));
        // The low word of an error is its code; the severity in the high word is masked off.
        EXPECT_EQ(WinGetLastError(hab) & 0xffff, c.wantError);
    }
    // A worker without an anchor block reads the same error for its own failed post.
    std::thread worker([&] {
        EXPECT_FALSE(WinPostMsg(dead, WMT_B, nullptr, nullptr));
        // The worker has no anchor block to name, so it asks for one through the dead window's
        // handle.
        EXPECT_EQ(WinGetLastError(WinQueryAnchorBlock(dead)) & 0xffff, ULONG(PMERR_INVALID_HWND));
    });
    worker.join();
}
