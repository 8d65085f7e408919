// Post.cpp: posting with retries.
#include "Post.h"

#include "vlos2.h"

namespace {

constexpr int POST_ATTEMPTS = 20;
constexpr ULONG POST_RETRY_MS = 100;

}

ULONG PostRetry(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (WinPostMsg(hwnd, msg, mp1, mp2))
        return TRUE;
    for (int attempts = 1;; ++attempts) {
        ERRORID error = WinGetLastError(WinQueryAnchorBlock(hwnd));
        if ((error & 0xffff) == PMERR_INVALID_HWND)
            return error;
        DosSleep(POST_RETRY_MS);
        if (attempts == POST_ATTEMPTS)
            return 0;
        if (WinPostMsg(hwnd, msg, mp1, mp2))
            return TRUE;
    }
}

ULONG PostItemRetry(HWND parent, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND item = WinWindowFromID(parent, id);
    if (item == NULLHANDLE) {
        // A missing item is a window that does not exist, not a post to the caller's own queue.
        WinGetLastError(NULLHANDLE);
        return (static_cast<ULONG>(SEVERITY_ERROR) << 16) | PMERR_INVALID_HWND;
    }
    return PostRetry(item, msg, mp1, mp2);
}
