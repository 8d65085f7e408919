// Threads.h: the thread ids and information blocks behind the control program's thread calls.
// The process's first thread is 1; a thread that _beginthread starts gets its id before it runs,
// any other thread the next free number the first time it asks.
#pragma once

#include "vlos2.h"

#include <cstddef>

namespace os2 {

TID currentThreadId();
// Takes the next id for a thread about to start; adoptThreadId hands it to that thread.
TID reserveThreadId();
void adoptThreadId(TID id);
// The stack a thread gets: the requested size, at least the floor Linux's C library is safe
// with (name resolution alone needs more than 32 KiB), in whole pages.
size_t threadStackSize(unsigned requested);
TIB* currentThreadBlock();
PIB* processBlock();

}
