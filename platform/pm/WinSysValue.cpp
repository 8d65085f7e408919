// WinSysValue.cpp: the system's measures. Sizes are the window manager's own look: scroll
// bars 16 pixels thick, a 3-pixel dialog border, an 18-pixel title bar and menu bar.
#include "Desktop.h"
#include "ThreadState.h"

LONG APIENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    switch (iSysValue) {
    case SV_SWAPBUTTON: return 0;
    case SV_DBLCLKTIME: return 500;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK: return 4;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return 4;
    case SV_CXSCREEN: return pm::Desktop::instance().screen().width();
    case SV_CYSCREEN: return pm::Desktop::instance().screen().height();
    case SV_CXVSCROLL:
    case SV_CYHSCROLL: return 16;
    case SV_CXBORDER:
    case SV_CYBORDER: return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME: return 3;
    case SV_CYTITLEBAR: return 18;
    case SV_CYMENU: return 18;
    case SV_CXICON:
    case SV_CYICON:
    case SV_CXPOINTER:
    case SV_CYPOINTER: return 32;
    }
    return pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}
