// PmTest.h: the window manager's test driver. A test finds windows by id, reads their texts
// and list items, injects pointer and keyboard input through the same path a display's input
// takes (hit testing, capture, focus, WM_CHAR flags), runs its thread's queue until nothing is
// left to do, moves the timer clock by hand and reads a window's pixels.
#pragma once

#include "vlpm.h"

#include <functional>
#include <string>
#include <vector>

namespace pmtest {

// Before the first WinInitialize of the process: no display, whatever DISPLAY says.
VL_EXPORT void useHeadlessDisplay();
// Timers then run on a clock that only advanceClock moves.
VL_EXPORT void useManualClock(ULONG startMs = 1000);
VL_EXPORT void advanceClock(ULONG ms);

// The first window with id among hwnd's descendants, searched depth first; 0 when none.
VL_EXPORT HWND findWindow(HWND hwnd, ULONG id);
// A window's text as WinQueryWindowText reads it (any length).
VL_EXPORT std::string windowText(HWND hwnd);
// Every item of a list box, through its LM_QUERYITEM* messages.
VL_EXPORT std::vector<std::string> listItems(HWND listBox);

// Pointer and keys. Points are in hwnd's coordinates and go in as desktop positions.
VL_EXPORT void movePointer(HWND hwnd, LONG x, LONG y);
VL_EXPORT void pressButton(HWND hwnd, int button, LONG x, LONG y);
VL_EXPORT void releaseButton(HWND hwnd, int button, LONG x, LONG y);
// Move there, press and release.
VL_EXPORT void click(HWND hwnd, int button, LONG x, LONG y);
// virtualKey is VK_* or 0, character a single-byte character or 0.
VL_EXPORT void keyDown(USHORT virtualKey, USHORT character = 0, USHORT shiftFlags = 0);
VL_EXPORT void keyUp(USHORT virtualKey, USHORT character = 0, USHORT shiftFlags = 0);
VL_EXPORT void pressKey(USHORT virtualKey, USHORT character = 0);

// What a display reports when its user moves or resizes a frame (desktop coordinates), or
// asks it to close.
VL_EXPORT void moveFrameAsUser(HWND frame, LONG x, LONG y, LONG cx, LONG cy);
VL_EXPORT void closeFrameAsUser(HWND frame);

// Dispatches every message the calling thread's queue holds or makes up (paints, timers that
// are due), until none is left or WM_QUIT comes up; a WM_QUIT stays in the queue. What was
// drawn is then presented to the display. Returns the number of messages dispatched.
VL_EXPORT int runUntilIdle(HAB hab);
// Dispatches messages, waiting for them, until done() holds or limitMs passes; true when done.
VL_EXPORT bool runUntil(HAB hab, const std::function<bool()>& done, ULONG limitMs = 5000);

// How many times a frame's pixels reached the headless display.
VL_EXPORT unsigned presentedCount(HWND frame);

// One pixel (0x00RRGGBB) of what a window shows, in its coordinates.
VL_EXPORT ULONG pixelAt(HWND hwnd, LONG x, LONG y);
// Writes what a window shows (its part of its frame's pixels) as a PNG file; false when the
// window shows nothing or the file cannot be written.
VL_EXPORT bool snapshot(HWND hwnd, const std::string& pngPath);

}
