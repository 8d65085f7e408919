// SystemClasses.cpp: the first registration of the classes every process has.
#include "SystemClasses.h"

#include "controls/Controls.h"

namespace pm {

void installSystemClasses(HAB hab)
{
    WinRegisterClass(hab, WC_FRAME, FrameWndProc, CS_FRAME, 0);
    controls::registerStandardControls(hab);
}

}
