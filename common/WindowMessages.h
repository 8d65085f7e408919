// WindowMessages.h: posting to a dialog item, posting that hands a failed post to a thread of its
// own, and taking a mutex semaphore without starving the caller's message queue.
#pragma once

#include "vlos2.h"
#include "vlpm.h"

constexpr ULONG POSTDEFER_STACK_SIZE = 8192;
constexpr ULONG MUTEXPUMP_STEP_MS = 50;

// One WinPostMsg to the item of parent with the id; its result, FALSE when there is no such item.
BOOL PostItem(HWND parent, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

// WinPostMsg; when that fails, a thread of its own keeps trying with PostRetry and then ends,
// owning the copy of the four values it was given. TRUE when posted or when the thread started.
// Any thread may call it.
BOOL PostOrDefer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Takes the mutex without blocking the caller's message queue: tries to take it at once; 0 when
// it was taken; an error other than ERROR_TIMEOUT comes back unchanged; ERROR_INTERRUPT (95)
// while a message waits in the queue of the window's thread (peeked into qmsg, not removed);
// ERROR_TIMEOUT once less than MUTEXPUMP_STEP_MS of timeoutMs is left (-1: no time-out); else
// sleeps MUTEXPUMP_STEP_MS and tries again. Call it on the thread that owns the window.
APIRET RequestMutexPumping(HWND hwnd, PQMSG qmsg, HMTX mutex, LONG timeoutMs);
