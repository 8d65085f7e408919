// WinTimer.cpp: timers. A timer belongs to its window's queue and becomes a WM_TIMER when that
// queue has nothing else to do; a late timer fires once, however many intervals it missed.
#include "Clock.h"
#include "Desktop.h"
#include "ThreadState.h"

namespace {

// The queue a timer of hwnd lives in: the window's, or the caller's for hwnd NULLHANDLE.
pm::MessageQueue* pmTimerQueue(HWND hwnd)
{
    if (hwnd == NULLHANDLE)
        return pm::thisThread().queue;
    return pm::Desktop::instance().queueOf(hwnd);
}

}

ULONG APIENTRY WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    pm::MessageQueue* queue = pmTimerQueue(hwnd);
    if (!queue)
        return pm::failWith(hwnd ? PMERR_INVALID_HWND : PMERR_NO_MSG_QUEUE);
    if (hwnd != NULLHANDLE && idTimer > TID_USERMAX)
        return pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
    return queue->startTimer(hwnd, idTimer, dtTimeout);
}

BOOL APIENTRY WinStopTimer(HAB, HWND hwnd, ULONG idTimer)
{
    pm::MessageQueue* queue = pmTimerQueue(hwnd);
    if (!queue)
        return pm::failWith(hwnd ? PMERR_INVALID_HWND : PMERR_NO_MSG_QUEUE);
    return queue->stopTimer(hwnd, idTimer);
}

ULONG APIENTRY WinGetCurrentTime(HAB) { return static_cast<ULONG>(pm::clockNow()); }
