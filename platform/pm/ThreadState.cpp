// ThreadState.cpp: the per-thread record and the error path of every entry point.
#include "ThreadState.h"

namespace pm {

ThreadState& thisThread()
{
    static thread_local ThreadState state;
    return state;
}

int failWith(ULONG code)
{
    thisThread().lastError = errorId(code);
    return 0;
}

}
