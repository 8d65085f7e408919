// Thread.cpp: thread ids from the control program's information blocks.
#include "Thread.h"

#include "vlos2.h"

TID CurrentThreadId()
{
    PTIB tib = nullptr;
    PPIB pib = nullptr;
    DosGetInfoBlocks(&tib, &pib);
    return tib->tib_ptib2->tib2_ultid;
}

TID MutexOwnerThread(HMTX mutex)
{
    PID pid = 0;
    TID tid = 0;
    ULONG count = 0;
    if (DosQueryMutexSem(mutex, &pid, &tid, &count) != NO_ERROR)
        return 0;
    return tid;
}
