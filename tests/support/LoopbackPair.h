// LoopbackPair.h: two connected sockets on 127.0.0.1 (see TestSupport.h).
#pragma once

#include "UniqueSocket.h"

// Both ends non-blocking; false (and both empty) when the stack refused a step.
bool OpenLoopbackPair(UniqueSocket& near, UniqueSocket& far);
