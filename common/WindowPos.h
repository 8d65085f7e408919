// WindowPos.h: window placement helpers: a window's position kept in a profile, centring on the
// parent, placing in dialog units. Call them on the thread that owns the window; they keep no
// state of their own.
#pragma once

#include "vlpm.h"

constexpr ULONG WINDOWPOS_RECORD_SIZE = 36;   // an SWP in a profile: nine 32-bit words, little-endian

// Writes the window's SWP as WINDOWPOS_RECORD_SIZE bytes under application and key of the
// profile file; TRUE on success, FALSE when the profile cannot be opened, the position cannot be
// queried or the write fails.
BOOL SaveWindowPos(HWND hwnd, PCSZ profileName, PCSZ application, PCSZ key);

// Moves the window (and sizes it too with setSize) to the position saved under application and
// key, on top; TRUE when the window was placed. Nothing happens and FALSE comes back when no
// whole record is stored or it was saved while the window was minimized.
BOOL RestoreWindowPos(HWND hwnd, PCSZ profileName, PCSZ application, PCSZ key, BOOL setSize);

// Moves the window so that its centre is on its parent's centre (halves rounded toward zero).
BOOL CenterWindow(HWND hwnd);

// Sets position and size, given in dialog units, with WinMapDlgPoints.
BOOL SetDialogRect(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy);
