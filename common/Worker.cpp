// Worker.cpp: the worker flags and the owner's polling waits.
#include "Worker.h"

#include "Thread.h"
#include "vlos2.h"

namespace {

constexpr ULONG WORKER_POLL_MS = 100;

// A thread waiting for its own end would never return, hence the thread id test. A thread that was
// created but has not reached WorkerBegin also counts as needing no wait, so an owner that must
// see the end calls WorkerWaitStarted first.
bool workerNeedsNoWait(const WORKER* worker)
{
    return worker->threadId.load() == CurrentThreadId() || worker->started.load() == 0
        || worker->ended.load() != 0;
}

}

void WorkerClear(WORKER* worker)
{
    worker->stopRequested.store(0);
    worker->ended.store(0);
    worker->started.store(0);
    worker->threadId.store(0);
}

void WorkerBegin(WORKER* worker)
{
    worker->ended.store(0);
    worker->stopRequested.store(0);
    worker->threadId.store(CurrentThreadId());
    // Stored last, so that whoever sees started as 1 also sees this thread's id and the cleared
    // flags.
    worker->started.store(1);
}

void WorkerEnd(WORKER* worker) { worker->ended.store(1); }

BOOL WorkerStopRequested(WORKER* worker) { return worker->stopRequested.load() != 0 ? 1 : 0; }

void WorkerRequestStop(WORKER* worker) { worker->stopRequested.store(1); }

BOOL WorkerIsIdle(WORKER* worker) { return worker->ended.load() != 0 || worker->started.load() == 0 ? 1 : 0; }

BOOL WorkerWaitStarted(WORKER* worker)
{
    // WorkerEnd leaves started at 1, so a worker that has already finished still counts as started
    // here.
    if (worker->started.load())
        return 1;
    for (;;) {
        // When the thread could not be created, the owner's WorkerEnd sets ended while started
        // stays 0; without this test the loop would never finish.
        if (worker->ended.load() == 1)
            return 0;
        DosSleep(WORKER_POLL_MS);
        if (worker->started.load())
            return 1;
    }
}

void WorkerWaitEnded(WORKER* worker)
{
    if (workerNeedsNoWait(worker))
        return;
    while (worker->ended.load() == 0)
        DosSleep(WORKER_POLL_MS);
}

void WorkerWaitEndedTimed(WORKER* worker, LONG milliseconds)
{
    if (workerNeedsNoWait(worker))
        return;
    for (;;) {
        // The sleep precedes the test, so even a budget of 0 waits one poll. A budget of 250 runs
        // 150, 50, -50: three sleeps, about 300 ms.
        DosSleep(WORKER_POLL_MS);
        milliseconds -= WORKER_POLL_MS;
        if (milliseconds <= 0 || worker->ended.load() != 0)
            return;
    }
}
