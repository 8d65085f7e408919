// SwitchTest.cpp: the switch list, and the signals that close the program through it.
#include "PmFixture.h"

#include <csignal>
#include <cstring>

namespace {

// Gives a visible entry that can be jumped to, with the fields not named here left at zero.
SWCNTRL Entry(HWND hwnd, const char* title)
{
    SWCNTRL entry {};
    entry.hwnd = hwnd;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    // Copies at most one byte less than the field holds. The last byte stays zero from the
    // initialisation, so a title that is too long is cut and still terminated.
    std::strncpy(entry.szSwtitle, title, sizeof entry.szSwtitle - 1);
    return entry;
}

}

TEST_F(PmThread, SwitchEntriesAreCreatedChangedAndRemoved)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    SWCNTRL entry = Entry(hwnd, "VLTalk Server");
    HSWITCH hswitch = WinCreateSwitchEntry(hab, &entry);
    ASSERT_NE(hswitch, NULLHANDLE);
    // A fresh structure replaces the whole entry; the handle from its creation stays the same.
    entry = Entry(hwnd, "VLTalk Server v3.16");
    EXPECT_EQ(WinChangeSwitchEntry(hswitch, &entry), 0u);
    SWCNTRL read {};
    EXPECT_EQ(WinQuerySwitchEntry(hswitch, &read), 0u);
    EXPECT_STREQ(read.szSwtitle, "VLTalk Server v3.16");
    EXPECT_EQ(read.hwnd, hwnd);
    EXPECT_EQ(WinRemoveSwitchEntry(hswitch), 0u);
    // Once removed, the handle is refused for a second removal as well as for a change.
    EXPECT_NE(WinRemoveSwitchEntry(hswitch), 0u);
    EXPECT_NE(WinChangeSwitchEntry(hswitch, &entry), 0u);
}

// Both frames have an entry, and the order in which the entries were created decides that first
// gets WM_CLOSE.
TEST_F(PmThread, ASignalClosesTheWindowOfTheFirstEntry)
{
    HWND first = MakeFrame(0, 0, 10, 10);
    HWND second = MakeFrame(0, 0, 10, 10);
    SWCNTRL firstEntry = Entry(first, "first");
    SWCNTRL secondEntry = Entry(second, "second");
    HSWITCH a = WinCreateSwitchEntry(hab, &firstEntry);
    HSWITCH b = WinCreateSwitchEntry(hab, &secondEntry);
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    // raise returns here because the signal is turned into a request to close instead of ending
    // the process. The request arrives as a message, so the thread has to run its queue before the
    // frame hears of it.
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(pmtest::runUntil(hab, [&] { return !RecordedNumbers(first, WM_CLOSE, WM_CLOSE).empty(); }));
    EXPECT_TRUE(RecordedNumbers(second, WM_CLOSE, WM_CLOSE).empty());
    // Takes the entries off the list before TearDown does away with the windows they name.
    WinRemoveSwitchEntry(a);
    WinRemoveSwitchEntry(b);
}

TEST(PmSignals, ASecondSignalEndsTheProcessAtOnce)
{
    // In this style the child process starts the test program afresh and runs just this test,
    // which suits a program that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto program = [] {
        pmtest::useHeadlessDisplay();
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "Quiet", WinDefWindowProc, 0, 0);
        HWND hwnd = WinCreateWindow(
            HWND_OBJECT, "Quiet", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
        SWCNTRL entry {};
        // Gives the first signal a window to close. Without an entry that signal would already end
        // the process, and the second would go untested.
        entry.hwnd = hwnd;
        WinCreateSwitchEntry(hab, &entry);
        raise(SIGINT);   // asks to close: WM_CLOSE waits in the queue, nobody reads it
        raise(SIGINT);   // asked again: the process ends
        // Reached when the process outlives both signals. It then exits normally with 0, which is
        // not the death by SIGINT expected below, and the test fails.
        std::_Exit(0);
    };
    EXPECT_EXIT(program(), ::testing::KilledBySignal(SIGINT), "");
}

TEST(PmSignals, WithoutAnEntryASignalDoesWhatItAlwaysDid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto program = [] {
        pmtest::useHeadlessDisplay();
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        SWCNTRL entry {};
        // The entry is added and removed at once, so the list is empty again when the signal comes
        // and the default action has to apply.
        WinRemoveSwitchEntry(WinCreateSwitchEntry(hab, &entry));
        raise(SIGTERM);
        std::_Exit(0);
    };
    // The default action of SIGTERM ends the process. Had the signal been taken as a request to
    // close, the program would have reached _Exit(0).
    EXPECT_EXIT(program(), ::testing::KilledBySignal(SIGTERM), "");
}
