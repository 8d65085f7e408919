// SleepRecorder.h: DosSleep on one thread, recorded instead of slept (see TestSupport.h).
#pragma once

#include "vlos2types.h"

#include <vector>

class ScopedSleepRecorder {
public:
    ScopedSleepRecorder();
    ~ScopedSleepRecorder();
    ScopedSleepRecorder(const ScopedSleepRecorder&) = delete;
    ScopedSleepRecorder& operator=(const ScopedSleepRecorder&) = delete;

    int count() const { return static_cast<int>(m_sleeps.size()); }
    ULONG total() const;
    // Every recorded wait in milliseconds, oldest first.
    const std::vector<ULONG>& sleeps() const { return m_sleeps; }
    void clear() { m_sleeps.clear(); }

private:
    static void record(void* recorder, ULONG milliseconds);
    std::vector<ULONG> m_sleeps;
};
