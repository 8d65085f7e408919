// BlinkControlTest.cpp: the blink control's three states, its animation and its registration.
#include "PmTest.h"
#include "vlgpi.h"
#include "vlpm.h"
#include "vlui.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Creates the blink control in a headless display with a manual clock, sends it state messages and
// judges it by the pixels it paints. Lamps first lets the message queue run empty, so painting is
// finished before any pixel is read. Time moves only when a test advances the clock, which makes
// each animation step repeatable.
constexpr ULONG LIT = 0x20E020;
constexpr ULONG RED = 0xE02020;

struct BlinkTest : ::testing::Test {
    void SetUp() override
    {
        pmtest::useHeadlessDisplay();
        pmtest::useManualClock();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(UIRegisterBlinkClass(hab));
        blink = WinCreateWindow(HWND_DESKTOP, UIBLINKCLASS, "", WS_VISIBLE, 0, 0, 90, 20, NULLHANDLE,
            HWND_TOP, 201, nullptr, nullptr);
        ASSERT_NE(blink, NULLHANDLE);
        pmtest::runUntilIdle(hab);
    }
    void TearDown() override
    {
        WinDestroyWindow(blink);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // For each of the eight lamps, whether its middle shows colour.
    std::vector<bool> Lamps(ULONG colour)
    {
        pmtest::runUntilIdle(hab);
        std::vector<bool> lamps;
        // Lamps lie 10 pixels apart from x = 5, and the sample is 4 pixels in: lamp 0 is read at x
        // = 9 and lamp 7 at x = 79, halfway up the 20-pixel window.
        for (LONG lamp = 0; lamp < 8; ++lamp)
            lamps.push_back(pmtest::pixelAt(blink, 5 + lamp * 10 + 4, 10) == colour);
        return lamps;
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND blink = NULLHANDLE;
};

int CountOf(const std::vector<bool>& lamps)
{
    int count = 0;
    for (bool lit : lamps)
        count += lit;
    return count;
}

}

TEST_F(BlinkTest, DarkUntilToldThenDoneIsGreenAndFailedIsRed)
{
    EXPECT_EQ(CountOf(Lamps(LIT)), 0);
    EXPECT_EQ(WinSendMsg(blink, UIBM_DONE, MPVOID, MPVOID), MRFROMLONG(0));
    EXPECT_EQ(CountOf(Lamps(LIT)), 8);
    WinSendMsg(blink, UIBM_FAILED, MPVOID, MPVOID);
    EXPECT_EQ(CountOf(Lamps(RED)), 8);
}

TEST_F(BlinkTest, WorkingRunsOneLampToAndFroEvenWhenDisabled)
{
    WinEnableWindow(blink, FALSE);
    WinSendMsg(blink, UIBM_WORKING, MPVOID, MPVOID);
    std::vector<int> litLamp;
    for (int step = 0; step < 16; ++step) {
        std::vector<bool> lamps = Lamps(LIT);
        ASSERT_EQ(CountOf(lamps), 1) << "step " << step;
        litLamp.push_back(static_cast<int>(std::find(lamps.begin(), lamps.end(), true) - lamps.begin()));
        // The clock moves after the lamps are read, so step 0 sees the state right after the
        // message. Each 120 ms moves the light one lamp; the end lamps are not repeated, so a full
        // swing takes 14 steps.
        pmtest::advanceClock(120);
    }
    std::vector<int> want { 0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1 };
    EXPECT_EQ(litLamp, want);
    WinSendMsg(blink, UIBM_DONE, MPVOID, MPVOID);
    // 500 ms is enough for four more steps, so an animation still running would have changed the
    // lamps.
    pmtest::advanceClock(500);
    EXPECT_EQ(CountOf(Lamps(LIT)), 8) << "done stops the animation";
}
