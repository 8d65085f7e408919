// Post.h: how a thread reaches a window that another thread owns. A post that fails because
// the window's queue is full is tried again, 100 ms apart, up to 20 times in all; a window
// that no longer exists ends the attempts at once. Any thread may call these; the caller
// keeps whatever a failed post was to carry.
#pragma once

#include "vlpm.h"

// Non-zero when posted (TRUE) or when the window handle is invalid (the error value of
// WinGetLastError, PMERR_INVALID_HWND in its low 16 bits); 0 when every attempt failed.
ULONG PostRetry(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// As PostRetry, to the child of parent with the given id; a parent without such a child is
// an invalid window.
ULONG PostItemRetry(HWND parent, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
