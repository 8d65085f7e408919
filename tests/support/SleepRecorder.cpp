// SleepRecorder.cpp: the recorder behind the DosSleep hook of the recording thread.
#include "SleepRecorder.h"

#include "vlos2.h"

ScopedSleepRecorder::ScopedSleepRecorder() { VlSetSleepHook(record, this); }

ScopedSleepRecorder::~ScopedSleepRecorder() { VlSetSleepHook(nullptr, nullptr); }

ULONG ScopedSleepRecorder::total() const
{
    ULONG sum = 0;
    for (ULONG milliseconds : m_sleeps)
        sum += milliseconds;
    return sum;
}

void ScopedSleepRecorder::record(void* recorder, ULONG milliseconds)
{
    static_cast<ScopedSleepRecorder*>(recorder)->m_sleeps.push_back(milliseconds);
}
