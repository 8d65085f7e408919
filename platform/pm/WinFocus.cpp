// WinFocus.cpp: the input focus, mouse capture and the pointer position. Handles are checked
// here; the rules live in pm::Desktop.
#include "Desktop.h"
#include "ThreadState.h"

// The entry points here share one gate: a desktop handle other than HWND_DESKTOP records
// PMERR_INVALID_HWND for the calling thread and returns 0, before pm::Desktop is asked.
BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    // Flags of 0 make this the same as WinFocusChange with flFocusChange 0.
    return pm::Desktop::instance().setFocus(hwndSetFocus, 0);
}

BOOL APIENTRY WinFocusChange(HWND hwndDesktop, HWND hwndSetFocus, ULONG flFocusChange)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    return pm::Desktop::instance().setFocus(hwndSetFocus, flFocusChange);
}

// A result of 0 can also mean a refused desktop handle; only the thread's last error tells that.
HWND APIENTRY WinQueryFocus(HWND hwndDesktop)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    return pm::Desktop::instance().focus();
}

BOOL APIENTRY WinSetCapture(HWND hwndDesktop, HWND hwnd)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    return pm::Desktop::instance().setCapture(hwnd);
}

HWND APIENTRY WinQueryCapture(HWND hwndDesktop)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    return pm::Desktop::instance().capture();
}

BOOL APIENTRY WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl)
{
    // A null pptl gets the same error code as a wrong desktop handle.
    if (hwndDesktop != HWND_DESKTOP || !pptl)
        return pm::failWith(PMERR_INVALID_HWND);
    // One call supplies both coordinates, so x and y belong to the same reading.
    gpi::Point pointer = pm::Desktop::instance().pointer();
    *pptl = POINTL { pointer.x, pointer.y };
    return TRUE;
}
