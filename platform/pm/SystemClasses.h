// SystemClasses.h: the classes every process has, registered once, when the first anchor block
// is made: the frame, whose procedure is the window manager's own, and the standard controls
// (the title bar among them).
#pragma once

#include "vlpm.h"

namespace pm {

// Registers WC_FRAME, then every standard control class.
void installSystemClasses(HAB hab);

// The procedure of the frame window class.
MRESULT EXPENTRY FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}
