// DosThread.cpp: thread start, sleep and the information blocks. Ids and stack sizes are
// os2::Threads'; the sleep hook is the seam tests use to record waits instead of waiting.
#include "Threads.h"
#include "vlos2.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace {

struct ThreadStart {
    void (*start)(void*);
    void* arg;
    TID id;
};

void* threadMain(void* record)
{
    ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    os2::adoptThreadId(start.id);
    start.start(start.arg);
    return nullptr;
}

struct SleepHook {
    PFNVLSLEEPHOOK hook = nullptr;
    void* context = nullptr;
};
thread_local SleepHook sleepHook;

}

int _beginthread(void (*start)(void*), void*, unsigned stackSize, void* arg)
{
    if (!start)
        return -1;
    TID id = os2::reserveThreadId();
    auto* record = new (std::nothrow) ThreadStart { start, arg, id };
    if (!record)
        return -1;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, os2::threadStackSize(stackSize));
    // Owners learn of a thread's end through their own flags, so nobody joins it.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, threadMain, record);
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete record;
        return -1;
    }
    return static_cast<int>(id);
}

APIRET APIENTRY DosSleep(ULONG msec)
{
    if (sleepHook.hook) {
        sleepHook.hook(sleepHook.context, msec);
        sched_yield();
        return NO_ERROR;
    }
    if (msec == 0) {
        sched_yield();
        return NO_ERROR;
    }
    timespec remaining { static_cast<time_t>(msec / 1000), static_cast<long>(msec % 1000) * 1000000L };
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) { }
    return NO_ERROR;
}

void APIENTRY VlSetSleepHook(PFNVLSLEEPHOOK hook, void* context)
{
    sleepHook.hook = hook;
    sleepHook.context = hook ? context : nullptr;
}

APIRET APIENTRY DosGetInfoBlocks(PTIB* pptib, PPIB* pppib)
{
    if (pptib)
        *pptib = os2::currentThreadBlock();
    if (pppib)
        *pppib = os2::processBlock();
    return NO_ERROR;
}
