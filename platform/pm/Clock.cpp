// Clock.cpp: the monotonic or manual millisecond clock.
#include "Clock.h"

#include "Desktop.h"

#include <atomic>
#include <chrono>

namespace pm {

namespace {

    // While this is false, clockNow ignores manualNow.
    std::atomic<bool> manualClock = false;
    std::atomic<uint64_t> manualNow = 0;

}

uint64_t clockNow()
{
    if (manualClock.load(std::memory_order_acquire))
        return manualNow.load(std::memory_order_acquire);
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void clockUseManual(uint64_t startMs)
{
    // The start time goes in before the flag, so a thread that sees the flag set in clockNow also
    // sees this start time or a later one, never the initial zero.
    manualNow.store(startMs, std::memory_order_release);
    manualClock.store(true, std::memory_order_release);
}

void clockAdvance(uint64_t ms)
{
    // Adds to the stored time whether or not the manual clock is on.
    manualNow.fetch_add(ms, std::memory_order_acq_rel);
    Desktop::instance().wakeAllQueues();
}

bool clockIsManual() { return manualClock.load(std::memory_order_acquire); }

}
