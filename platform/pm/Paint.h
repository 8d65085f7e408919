// Paint.h: painting helpers shared by the default window procedures.
#pragma once

#include "vlpm.h"

namespace pm {

// Begins and ends painting without drawing: the update area is accepted as it is.
void paintNothing(HWND hwnd);

}
