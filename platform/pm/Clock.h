// Clock.h: the window manager's time in milliseconds, for timers, double clicks and message
// times. Normally the monotonic clock; a test may switch it to a manual clock that only moves
// when the test advances it, so timer tests neither sleep nor depend on load.
#pragma once

#include <cstdint>

namespace pm {

uint64_t clockNow();
void clockUseManual(uint64_t startMs);
void clockAdvance(uint64_t ms);   // manual clock only; wakes every queue so due timers fire
bool clockIsManual();

}
