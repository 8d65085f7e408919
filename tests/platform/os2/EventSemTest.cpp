// Event semaphores: posts, resets and their counts, waits that end on a post from another
// thread or at their time-out, and handles that are no event semaphore.
#include "vlos2.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Gives each test an unnamed semaphore, created reset because the last argument is FALSE. TearDown
// checks the close, so a test must leave the handle open.
struct EventSem : ::testing::Test {
    void SetUp() override { ASSERT_EQ(DosCreateEventSem(nullptr, &event, 0, FALSE), NO_ERROR); }
    void TearDown() override { EXPECT_EQ(DosCloseEventSem(event), NO_ERROR); }
    HEV event = NULLHANDLE;
};

}

TEST_F(EventSem, PostsAreCountedUntilTheReset)
{
    // Starts at 99 so that the 0 below shows the refused reset still wrote the count.
    ULONG count = 99;
    EXPECT_EQ(DosResetEventSem(event, &count), ERROR_ALREADY_RESET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWaitEventSem(event, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(event), NO_ERROR);
    // The second post reports that the semaphore was posted already, yet it counts: the query and
    // the later reset both give 2.
    EXPECT_EQ(DosPostEventSem(event), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosQueryEventSem(event, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    // A wait leaves it posted; only the reset clears it.
    EXPECT_EQ(DosWaitEventSem(event, SEM_IMMEDIATE_RETURN), NO_ERROR);
    // Would hang if the wait before it had used up the post.
    EXPECT_EQ(DosWaitEventSem(event, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(event, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(DosWaitEventSem(event, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosResetEventSem(event, nullptr), ERROR_ALREADY_RESET);
}

TEST_F(EventSem, APostFromAnotherThreadEndsEveryWait)
{
    std::atomic<int> woken = 0;
    std::thread waiters[2];
    for (std::thread& waiter : waiters)
        waiter = std::thread([&] {
            if (DosWaitEventSem(event, SEM_INDEFINITE_WAIT) == NO_ERROR)
                ++woken;
        });
    // A waiter that starts later than this still passes, because the post stays in force until a
    // reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // most likely both wait by now
    EXPECT_EQ(woken.load(), 0);
    EXPECT_EQ(DosPostEventSem(event), NO_ERROR);
    // One post must free both threads; joining them first makes the count final.
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST_F(EventSem, AWaitThatIsNeverPostedTimesOut)
{
    Clock::time_point start = Clock::now();
    EXPECT_EQ(DosWaitEventSem(event, 100), ERROR_TIMEOUT);
    // Only the lower bound is checked, so a busy machine that wakes late does not fail the test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
}

TEST(EventSemHandles, UnknownClosedAndNamedAreRefused)
{
    HEV event = NULLHANDLE;
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\EVENT", &event, 0, FALSE), ERROR_INVALID_NAME);
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, 0, FALSE), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(DosCreateEventSem("", &event, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(event, SEM_IMMEDIATE_RETURN), NO_ERROR);   // created posted
    ASSERT_EQ(DosCloseEventSem(event), NO_ERROR);
    ULONG count = 0;
    // The variable keeps its old value after the close, so these calls use a handle that was once
    // valid.
    EXPECT_EQ(DosPostEventSem(event), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWaitEventSem(event, SEM_IMMEDIATE_RETURN), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosResetEventSem(event, &count), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosQueryEventSem(event, &count), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSem(event), ERROR_INVALID_HANDLE);
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), NO_ERROR);
    // The mutex is alive here, so the refusal must come from the kind of the handle and not from
    // its absence.
    EXPECT_EQ(DosPostEventSem(static_cast<HEV>(mutex)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}
