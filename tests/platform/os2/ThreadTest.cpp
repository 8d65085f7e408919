// Thread start, thread ids, information blocks and the DosSleep seam.
#include "SleepRecorder.h"
#include "vlos2.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// Passes null for the process block, since only the thread block is wanted. The id is held twice,
// in the block and in its second part, and both must agree.
TID threadIdFromBlock()
{
    PTIB tib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    EXPECT_EQ(tib->tib_ordinal, tib->tib_ptib2->tib2_ultid);
    return tib->tib_ptib2->tib2_ultid;
}

// Lives on the test's stack while another thread writes to it. The writer leaves it alone after
// setting done, so a test may return once it has seen done.
struct StartedThread {
    std::atomic<TID> seenId = 0;
    std::atomic<size_t> stackBytes = 0;
    std::atomic<bool> done = false;
};

void recordThread(void* argument)
{
    auto* started = static_cast<StartedThread*>(argument);
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    started->stackBytes
        = static_cast<size_t>(static_cast<char*>(tib->tib_pstacklimit) - static_cast<char*>(tib->tib_pstack));
    started->seenId = tib->tib_ptib2->tib2_ultid;
    // Set last: a reader that sees done also sees the size and the id stored before it.
    started->done = true;
}

void waitFor(const std::atomic<bool>& flag)
{
    while (!flag)
        std::this_thread::yield();
}

}

TEST(Threads, FirstThreadIsOneAndEveryOtherThreadHasItsOwnId)
{
    EXPECT_EQ(threadIdFromBlock(), 1u);
    // Holds 1 from the start, so a new thread given the first thread's id fails the insert as
    // well.
    std::set<TID> ids { 1 };
    for (int i = 0; i < 3; ++i) {
        TID id = 0;
        // Each thread has ended before the next starts, so an id reused after a thread's end is
        // reported too.
        std::thread([&id] { id = threadIdFromBlock(); }).join();
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
    }
    PPIB pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &pib), NO_ERROR);
    EXPECT_EQ(pib->pib_ulpid, static_cast<ULONG>(getpid()));
}

TEST(Threads, BeginThreadReturnsTheIdTheThreadSees)
{
    StartedThread started;
    int id = _beginthread(recordThread, nullptr, 32768, &started);
    // Stops the test here if no thread started, since waitFor returns only once the flag is set.
    ASSERT_GT(id, 1);
    waitFor(started.done);
    EXPECT_EQ(started.seenId.load(), static_cast<TID>(id));
}

TEST(Threads, StackSizeIsAMinimumRaisedToASafeFloor)
{
    struct Case {
        unsigned requested;
        size_t atLeast;
    };
    const Case cases[] = {
        { 8192, 512 * 1024 },                   // far below what the C library needs
        { 4 * 1024 * 1024, 4 * 1024 * 1024 },   // above the floor: honoured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        StartedThread started;
        ASSERT_NE(_beginthread(recordThread, nullptr, c.requested, &started), -1);
        waitFor(started.done);
        // A lower bound, not an exact size: the request for 8192 must yield at least 524288 bytes.
        EXPECT_GE(started.stackBytes.load(), c.atLeast);
    }
}

TEST(Threads, BeginThreadWithoutAFunctionFails)
{
    EXPECT_EQ(_beginthread(nullptr, nullptr, 32768, nullptr), -1);
}

TEST(Sleep, RecorderCountsWaitsOfItsOwnThreadOnly)
{
    ScopedSleepRecorder sleeps;
    DosSleep(100);
    DosSleep(50);
    // Were this wait recorded, the count would be 3 and the total 151.
    std::thread([] { DosSleep(1); }).join();   // sleeps for real, unrecorded
    ASSERT_EQ(sleeps.count(), 2);
    EXPECT_EQ(sleeps.sleeps()[0], 100u);
    EXPECT_EQ(sleeps.sleeps()[1], 50u);
    EXPECT_EQ(sleeps.total(), 150u);
}

TEST(Sleep, RecordsInsteadOfSleeping)
{
    auto before = std::chrono::steady_clock::now();
    {
        ScopedSleepRecorder sleeps;
        // An hour in milliseconds. A real sleep would overrun the one-minute limit below, which
        // still leaves room for a slow machine.
        DosSleep(60 * 60 * 1000);
        EXPECT_EQ(sleeps.count(), 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1));
}
