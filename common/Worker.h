// Worker.h: the control record of every worker thread. The owner clears it and starts the
// thread with it (or with a record that begins with it); the thread calls WorkerBegin first
// and WorkerEnd last, and tests WorkerStopRequested once per pass. There is no signalling
// object: both sides poll the flags, waits in steps of 100 ms through DosSleep.
//
// Each flag has one writer at a time and is read by the other side without a lock, so each is
// an atomic word; a reader that sees a stale value waits one poll longer.
#pragma once

#include "vlos2types.h"

#include <atomic>

struct WORKER {
    std::atomic<ULONG> stopRequested;   // the thread is asked to finish
    std::atomic<ULONG> ended;           // the thread has finished, or never ran
    std::atomic<ULONG> started;         // the thread has begun
    std::atomic<ULONG> threadId;        // the thread that runs the worker
};

// The owner, before starting the thread: all flags 0, a worker that never started.
void WorkerClear(WORKER* worker);
// The thread, first: ended and stopRequested 0, threadId set, then started 1.
void WorkerBegin(WORKER* worker);
// The thread, last; or the owner when the thread could not be started.
void WorkerEnd(WORKER* worker);
// The thread, once per pass: 1 when asked to finish.
BOOL WorkerStopRequested(WORKER* worker);
// The owner (or the thread itself, to leave its loop).
void WorkerRequestStop(WORKER* worker);
// 1 when the thread has ended or never started.
BOOL WorkerIsIdle(WORKER* worker);
// 1 as soon as the thread has started; 0 when it ended first. No time limit.
BOOL WorkerWaitStarted(WORKER* worker);
// Returns once the thread has ended; at once on the worker's own thread, for a worker that
// never started and for one that has ended. No time limit.
void WorkerWaitEnded(WORKER* worker);
// As WorkerWaitEnded, but gives up after milliseconds, counted down by 100 per poll.
void WorkerWaitEndedTimed(WORKER* worker, LONG milliseconds);
