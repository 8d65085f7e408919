// Worker records: the life of a real worker thread, the waits' guards, and their polls
// counted through the DosSleep seam.
#include "Worker.h"
#include "SleepRecorder.h"
#include "Thread.h"
#include "vlos2.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// A worker record carries the flags through which an owner and its thread tell each other about
// start, stop request and end. The tests drive it with real threads, and they replace DosSleep
// with a recorder or hook where the number of polls matters. The order is clear, start the thread,
// wait for the start, request the stop, wait for the end. The last tests cover the thread ids and
// mutex ownership.
struct LoopingWorker {
    WORKER worker;
    std::atomic<int> passes = 0;
};

// WorkerBegin comes first because the owner waits for it. WorkerEnd comes last: once it is seen,
// the owner may let the record go out of scope.
void loopUntilStopped(void* argument)
{
    auto* looping = static_cast<LoopingWorker*>(argument);
    WorkerBegin(&looping->worker);
    while (!WorkerStopRequested(&looping->worker)) {
        ++looping->passes;
        DosSleep(1);
    }
    WorkerEnd(&looping->worker);
}

}

TEST(Worker, ARealThreadStartsStopsAndEnds)
{
    LoopingWorker looping;
    WorkerClear(&looping.worker);
    EXPECT_TRUE(WorkerIsIdle(&looping.worker));
    int id = _beginthread(loopUntilStopped, nullptr, 32768, &looping);
    ASSERT_NE(id, -1);
    EXPECT_EQ(WorkerWaitStarted(&looping.worker), 1);
    EXPECT_FALSE(WorkerIsIdle(&looping.worker));
    EXPECT_EQ(looping.worker.threadId.load(), static_cast<ULONG>(id));
    // Three passes prove that the loop is running before it is asked to stop.
    while (looping.passes < 3)
        std::this_thread::yield();
    WorkerRequestStop(&looping.worker);
    // The record lives on this stack, so the test must not return before the thread has finished
    // with it.
    WorkerWaitEnded(&looping.worker);
    EXPECT_EQ(looping.worker.ended.load(), 1u);
    EXPECT_TRUE(WorkerIsIdle(&looping.worker));
    // Ending does not reset the request; it stays set in the record.
    EXPECT_EQ(looping.worker.stopRequested.load(), 1u);
}

TEST(Worker, WaitsReturnAtOnceWhereThereIsNothingToWaitFor)
{
    ScopedSleepRecorder sleeps;
    WORKER cleared;
    WorkerClear(&cleared);
    WorkerWaitEnded(&cleared);
    WorkerWaitEndedTimed(&cleared, 1000);
    EXPECT_EQ(sleeps.count(), 0) << "a worker that never started";

    WORKER failed;
    WorkerClear(&failed);
    // Marking the end without a begin makes WorkerWaitStarted return 0 instead of waiting for a
    // thread that will never run.
    WorkerEnd(&failed);   // the owner's mark when the thread could not be started
    EXPECT_EQ(WorkerWaitStarted(&failed), 0);
    EXPECT_TRUE(WorkerIsIdle(&failed));

    WORKER own;
    WorkerClear(&own);
    // The record now names this thread as the worker. Waiting for its end here could never finish,
    // so both waits must return without a poll.
    WorkerBegin(&own);
    WorkerWaitEnded(&own);
    WorkerWaitEndedTimed(&own, 1000);
    EXPECT_EQ(sleeps.count(), 0) << "a thread waiting for its own end";
    EXPECT_EQ(WorkerWaitStarted(&own), 1);
}

TEST(Worker, TimedWaitGivesUpAfterItsPolls)
{
    // Started on another thread that never ends it.
    WORKER stuck;
    WorkerClear(&stuck);
    // The thread is joined at once, which leaves a record that is started under another thread's
    // id and never ended. The guard for a thread's own end therefore does not apply.
    std::thread([&] { WorkerBegin(&stuck); }).join();
    struct Case {
        LONG limit;
        int polls;
    };
    // The limit is rounded up to whole steps of 100 ms, with at least one poll: 250 takes three
    // polls and 300 ms, and 0 still takes one.
    for (const Case& c : { Case { 250, 3 }, Case { 1000, 10 }, Case { 100, 1 }, Case { 0, 1 } }) {
        SCOPED_TRACE(c.limit);
        ScopedSleepRecorder sleeps;
        WorkerWaitEndedTimed(&stuck, c.limit);
        EXPECT_EQ(sleeps.count(), c.polls);
        EXPECT_EQ(sleeps.total(), static_cast<ULONG>(100 * c.polls));
    }
}

// Counts the owner's polls, and lets the worker take its next step only once the owner has
// polled in the wait at hand, so the test never depends on how the threads are scheduled.
struct PollGate {
    std::atomic<int> polls = 0;
    std::vector<ULONG> waits;   // the owner's thread only
    static void record(void* gate, ULONG milliseconds)
    {
        auto* self = static_cast<PollGate*>(gate);
        self->waits.push_back(milliseconds);
        ++self->polls;
    }
    // Spins until the count is strictly above the given one, so at least one further poll has
    // happened.
    void awaitPollsBeyond(int seen) const
    {
        while (polls.load() <= seen)
            std::this_thread::yield();
    }
};

TEST(Worker, WaitsPollInHundredMillisecondStepsUntilTheFlagChanges)
{
    WORKER worker;
    WorkerClear(&worker);
    PollGate gate;
    // The value -1 means the owner has not yet passed its first wait.
    std::atomic<int> pollsToStart = -1;
    VlSetSleepHook(&PollGate::record, &gate);
    std::thread thread([&] {
        // The worker begins only after a poll, so WorkerWaitStarted can't have returned straight
        // away.
        gate.awaitPollsBeyond(0);
        WorkerBegin(&worker);
        while (pollsToStart.load() < 0)
            std::this_thread::yield();
        gate.awaitPollsBeyond(pollsToStart.load());
        WorkerEnd(&worker);
    });
    EXPECT_EQ(WorkerWaitStarted(&worker), 1);
    // Publishing the count releases the worker, which then waits for one poll more than this. That
    // poll can only come from WorkerWaitEnded.
    pollsToStart = gate.polls.load();
    WorkerWaitEnded(&worker);
    // The join comes before the hook is removed and the gate goes out of scope, as the worker uses
    // the gate.
    thread.join();
    VlSetSleepHook(nullptr, nullptr);
    EXPECT_GE(pollsToStart.load(), 1);
    EXPECT_GT(gate.polls.load(), pollsToStart.load());
    EXPECT_EQ(worker.ended.load(), 1u);
    for (ULONG wait : gate.waits)
        ASSERT_EQ(wait, 100u);
}

TEST(Thread, IdsTellTheFirstThreadFromTheOthers)
{
    EXPECT_EQ(CurrentThreadId(), 1u);
    std::set<TID> others;
    // Each thread is joined before the next starts, so the set needs no lock. Three different ids
    // also show that an id was not handed out again right after its thread ended.
    for (int i = 0; i < 3; ++i)
        std::thread([&] { others.insert(CurrentThreadId()); }).join();
    EXPECT_EQ(others.size(), 3u);
    EXPECT_EQ(others.count(1), 0u);
}

TEST(Thread, MutexOwnerThreadNamesTheOwner)
{
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), NO_ERROR);
    // A mutex nobody owns gives 0, which is no thread's id.
    EXPECT_EQ(MutexOwnerThread(mutex), 0u);
    TID owner = 0;
    TID seen = 0;
    std::thread([&] {
        owner = CurrentThreadId();
        DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT);
        // The owner asks about itself while it holds the mutex. The join makes both results
        // visible to the test.
        seen = MutexOwnerThread(mutex);
        DosReleaseMutexSem(mutex);
    }).join();
    EXPECT_EQ(seen, owner);
    ASSERT_EQ(DosRequestMutexSem(mutex, 0), NO_ERROR);
    EXPECT_EQ(MutexOwnerThread(mutex), 1u);
    DosReleaseMutexSem(mutex);
    DosCloseMutexSem(mutex);
    EXPECT_EQ(MutexOwnerThread(mutex), 0u) << "a closed handle";
}
