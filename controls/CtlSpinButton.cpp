// CtlSpinButton.cpp: the spin button helper: the value a spin button holds, with typed text
// that is no value of the button replaced by the nearest one first.
#include "vlctrls.h"

LONG APIENTRY CtlSBGetValue(HWND hwndDlg, ULONG id)
{
    LONG value = 0;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    return value;
}
