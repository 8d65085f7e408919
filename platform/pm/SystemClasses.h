// SystemClasses.h: the classes every process has. The window manager registers the frame and
// the title bar itself; other parts of the library (the standard controls) add an installer
// here from a static object, and each installer runs once, when the first anchor block is made.
#pragma once

#include "vlpm.h"

namespace pm {

using ClassInstaller = void (*)(HAB hab);

// Called during static initialisation; installers run in the order they were added.
void addClassInstaller(ClassInstaller installer);
// Registers WC_FRAME and WC_TITLEBAR, then runs every installer.
void installSystemClasses(HAB hab);

// The procedures of the classes the window manager owns.
MRESULT EXPENTRY FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY TitleBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}
