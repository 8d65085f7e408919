// WinQueue.cpp: anchor blocks, message queues, getting, peeking, dispatching, posting and
// sending. Handles are checked here; the queue rules live in pm::MessageQueue and pm::Desktop.
#include "Desktop.h"
#include "ThreadState.h"

namespace {

// The calling thread's queue, when hab is its anchor block and it made one.
pm::MessageQueue* pmQueueOf(HAB hab)
{
    pm::ThreadState& state = pm::thisThread();
    if (hab == NULLHANDLE || hab != state.hab) {
        pm::failWith(PMERR_INVALID_HAB);
        return nullptr;
    }
    if (!state.queue)
        pm::failWith(PMERR_NO_MSG_QUEUE);
    return state.queue;
}

}

HAB APIENTRY WinInitialize(ULONG) { return pm::Desktop::instance().initialize(); }

BOOL APIENTRY WinTerminate(HAB hab) { return pm::Desktop::instance().terminate(hab); }

HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg)
{
    if (hab == NULLHANDLE || hab != pm::thisThread().hab)
        return pm::failWith(PMERR_INVALID_HAB);
    if (cmsg < 0)
        return pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
    pm::MessageQueue* queue = pm::Desktop::instance().createQueue(static_cast<size_t>(cmsg));
    return queue ? queue->handle() : NULLHANDLE;
}

BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq)
{
    pm::MessageQueue* queue = pm::thisThread().queue;
    if (!queue || queue->handle() != hmq)
        return pm::failWith(PMERR_INVALID_HMQ);
    return pm::Desktop::instance().destroyQueue(*queue);
}

BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    pm::MessageQueue* queue = pmQueueOf(hab);
    if (!queue || !pqmsg)
        return pm::failWith(queue ? PMERR_INVALID_PARAMETER : PMERR_NO_MSG_QUEUE);
    queue->next(*pqmsg, { hwndFilter, msgFilterFirst, msgFilterLast }, pm::Take::Remove, pm::Block::Wait);
    return pqmsg->msg != WM_QUIT;
}

BOOL APIENTRY WinPeekMsg(
    HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl)
{
    pm::MessageQueue* queue = pmQueueOf(hab);
    if (!queue || !pqmsg)
        return pm::failWith(queue ? PMERR_INVALID_PARAMETER : PMERR_NO_MSG_QUEUE);
    pm::Take take = (fl & PM_REMOVE) ? pm::Take::Remove : pm::Take::Keep;
    return queue->next(*pqmsg, { hwndFilter, msgFilterFirst, msgFilterLast }, take, pm::Block::NoWait);
}

MRESULT APIENTRY WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg)
        return nullptr;
    return pm::Desktop::instance().dispatch(*pqmsg);
}

BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return pm::Desktop::instance().post(hwnd, msg, mp1, mp2);
}

BOOL APIENTRY WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return pm::Desktop::instance().postToQueue(hmq, QMSG { NULLHANDLE, msg, mp1, mp2, 0, {}, 0 });
}

MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::Desktop::Slot& slot = desktop.slot(hwnd);
    // A window of the calling thread: a direct call, nothing else.
    if (slot.handle.load(std::memory_order_acquire) == hwnd && hwnd != NULLHANDLE
        && slot.thread.load(std::memory_order_relaxed) == pm::currentThread())
        return slot.procedure.load(std::memory_order_relaxed)(hwnd, msg, mp1, mp2);
    return desktop.sendSlow(hwnd, msg, mp1, mp2);
}

BOOL APIENTRY WinInSendMsg(HAB) { return pm::thisThread().sentDepth > 0; }

HAB APIENTRY WinQueryAnchorBlock(HWND hwnd) { return pm::Desktop::instance().anchorOf(hwnd); }

ERRORID APIENTRY WinGetLastError(HAB)
{
    // Errors are kept per thread, whatever anchor block the caller names, so a worker thread
    // that has none still learns why its post failed. Reading resets it.
    pm::ThreadState& state = pm::thisThread();
    ERRORID error = state.lastError;
    state.lastError = 0;
    return error;
}
