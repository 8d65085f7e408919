// Thread.h: thread ids as the status-log writers and the worker waits use them. The first
// thread of a process is thread 1; the others are numbered from 2.
#pragma once

#include "vlos2types.h"

// The calling thread's id, from its thread information block. Any thread may call it.
TID CurrentThreadId();
// The id of the thread that owns the mutex semaphore; 0 when nobody does or the handle is bad.
TID MutexOwnerThread(HMTX mutex);
