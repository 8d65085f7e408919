// WindowMessages.cpp: PostItem and RequestMutexPumping.
#include "WindowMessages.h"

BOOL PostItem(HWND parent, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // A post to no window would land in the caller's own queue and count as done.
    HWND item = WinWindowFromID(parent, id);
    if (item == NULLHANDLE)
        return FALSE;
    return WinPostMsg(item, msg, mp1, mp2);
}

APIRET RequestMutexPumping(HWND hwnd, PQMSG qmsg, HMTX mutex, LONG timeoutMs)
{
    QMSG scratch;
    PQMSG peeked = qmsg ? qmsg : &scratch;
    HAB hab = WinQueryAnchorBlock(hwnd);
    for (;;) {
        APIRET rc = DosRequestMutexSem(mutex, 0);
        if (rc != ERROR_TIMEOUT)
            return rc;
        if (WinPeekMsg(hab, peeked, NULLHANDLE, 0, 0, PM_NOREMOVE))
            return ERROR_INTERRUPT;
        if (timeoutMs != -1) {
            if (timeoutMs < LONG(MUTEXPUMP_STEP_MS))
                return ERROR_TIMEOUT;
            timeoutMs -= LONG(MUTEXPUMP_STEP_MS);
        }
        DosSleep(MUTEXPUMP_STEP_MS);
    }
}
