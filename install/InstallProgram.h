// InstallProgram.h: the installer as a program. Thread 1 owns the main window (template 100),
// whose status list shows every line of the log; ObjectThread owns the object window, on which
// the whole installation runs so that the main window stays responsive. The two threads reach
// each other only by posted messages. main() calls InstallStart after WinInitialize and
// WinCreateMsgQueue, runs the message loop until WM_QUIT and then calls InstallFinish; a test
// does the same through the window manager's test driver.
#pragma once

#include "vlpm.h"

// On thread 1: loads the main window, creates the switch-list entry, sets the title and starts
// the object thread, returning once its object window exists. The main window, or NULLHANDLE
// when it cannot be made.
HWND InstallStart(HAB hab);

// On thread 1, after the message loop: waits for the object thread to end, removes the
// switch-list entry and destroys the main window.
void InstallFinish();
