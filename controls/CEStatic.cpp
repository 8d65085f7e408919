// CEStatic.cpp: "CEStaticClass", the system's static control with one addition: a click of
// mouse button 2 sends its owner WM_CONTEXTMENU. Everything else is the kept WC_STATIC
// procedure's, taken once at registration before any window of the class exists.
#include "vlctrls.h"

#include <atomic>

namespace {

constexpr ULONG CES_CONTEXT_BY_POINTER = 0x00010000;

std::atomic<PFNWP> staticWindowProc = nullptr;

MRESULT cesContextMenu(HWND hwnd, MPARAM mp1)
{
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    POINTL point { SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1)) };
    WinMapWindowPoints(hwnd, owner, &point, 1);
    WinSendMsg(owner, WM_CONTEXTMENU, MPFROM2SHORT(point.x, point.y), MPFROMLONG(CES_CONTEXT_BY_POINTER));
    return 0;
}

}

MRESULT EXPENTRY CEStaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_BUTTON2CLICK)
        return cesContextMenu(hwnd, mp1);
    PFNWP kept = staticWindowProc.load(std::memory_order_relaxed);
    return kept ? kept(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

BOOL APIENTRY CEStaticRegister(HAB hab)
{
    CLASSINFO info {};
    if (!WinQueryClassInfo(hab, WC_STATIC, &info))
        return FALSE;
    staticWindowProc = info.pfnWindowProc;
    return WinRegisterClass(hab, "CEStaticClass", CEStaticWndProc, 0, 0);
}
