// TimerTest.cpp: timers fire on their queue when it has nothing else, once per due time.
#include "PmFixture.h"

namespace {

// Counts over the whole record since it was last cleared, so the result is a running total. The
// low word of mp1 in WM_TIMER is the timer's id.
int TimerCount(HWND hwnd, ULONG id)
{
    int count = 0;
    for (const Recorded& r : RecordedMessages()) {
        if (r.hwnd == hwnd && r.msg == WM_TIMER && SHORT1FROMMP(r.mp1) == id)
            ++count;
    }
    return count;
}

}

TEST_F(PmThread, TimersFireWhenDueAndOnlyOncePerDelay)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    // WinStartTimer returns the id it was given, and zero would mean that it failed.
    ASSERT_EQ(WinStartTimer(hab, hwnd, 1, 50), 1u);
    ASSERT_EQ(WinStartTimer(hab, hwnd, 2, 30000), 2u);
    pmtest::runUntilIdle(hab);

    struct Step {
        const char* why;
        ULONG advance;
        int wantFast;
        int wantSlow;
    };
    // Each advance adds to the clock, which stands at 49, 50, 550 and 30050. From 50 to 550 ten
    // delays of 50 ms go by and still give one message. At 30050 the slow timer's 30000 have
    // passed too.
    const Step steps[] = {
        { "nothing is due yet", 49, 0, 0 },
        { "the 50 ms timer is due", 1, 1, 0 },
        { "a late timer fires once, not once per missed interval", 500, 2, 0 },
        { "the slow timer comes at its time", 29500, 3, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        pmtest::advanceClock(step.advance);
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(TimerCount(hwnd, 1), step.wantFast);
        EXPECT_EQ(TimerCount(hwnd, 2), step.wantSlow);
    }
    ASSERT_TRUE(WinStopTimer(hab, hwnd, 1));
    // A stopped timer is gone, so stopping it again fails.
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 1));
    pmtest::advanceClock(1000);
    pmtest::runUntilIdle(hab);
    // The count stays at 3 although twenty more delays have gone by.
    EXPECT_EQ(TimerCount(hwnd, 1), 3);
}

TEST_F(PmThread, RestartingATimerMovesItsDueTimeAndDestroyingTheWindowEndsIt)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    WinStartTimer(hab, hwnd, 1, 100);
    pmtest::advanceClock(80);
    WinStartTimer(hab, hwnd, 1, 100);   // due 100 ms from now, not 20
    // The clock is now at 160, past the 100 of the first start but short of the second one's 80 +
    // 100 = 180. The next 20 ms reach it exactly.
    pmtest::advanceClock(80);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(TimerCount(hwnd, 1), 0);
    pmtest::advanceClock(20);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(TimerCount(hwnd, 1), 1);

    WinDestroyWindow(hwnd);
    pmtest::advanceClock(1000);
    // No message at all is handled: the timer ended with its window.
    EXPECT_EQ(pmtest::runUntilIdle(hab), 0);
    EXPECT_FALSE(WinStartTimer(hab, hwnd, 1, 100));
}

TEST_F(PmThread, PostedMessagesGoBeforeDueTimers)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    pmtest::runUntilIdle(hab);
    WinStartTimer(hab, hwnd, 1, 10);
    pmtest::advanceClock(10);
    // Posted when the timer is already due, and still the first to come out.
    WinPostMsg(hwnd, WM_USER, nullptr, nullptr);
    QMSG message;
    ASSERT_TRUE(WinGetMsg(hab, &message, NULLHANDLE, 0, 0));
    EXPECT_EQ(message.msg, ULONG(WM_USER));
    ASSERT_TRUE(WinGetMsg(hab, &message, NULLHANDLE, 0, 0));
    EXPECT_EQ(message.msg, ULONG(WM_TIMER));
    EXPECT_EQ(SHORT1FROMMP(message.mp1), 1);
}
