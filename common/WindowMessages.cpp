// WindowMessages.cpp: PostItem, PostOrDefer with its delivering thread, RequestMutexPumping.
#include "WindowMessages.h"

#include "Post.h"

#include <new>

namespace {

// The deferred post; the delivering thread owns it and frees it.
struct DeferredPost {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

void postDeferDeliver(void* argument)
{
    DeferredPost* post = static_cast<DeferredPost*>(argument);
    PostRetry(post->hwnd, post->msg, post->mp1, post->mp2);
    delete post;
}

}

BOOL PostItem(HWND parent, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // A post to no window would land in the caller's own queue and count as done.
    HWND item = WinWindowFromID(parent, id);
    if (item == NULLHANDLE)
        return FALSE;
    return WinPostMsg(item, msg, mp1, mp2);
}

BOOL PostOrDefer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (WinPostMsg(hwnd, msg, mp1, mp2))
        return TRUE;
    DeferredPost* post = new (std::nothrow) DeferredPost { hwnd, msg, mp1, mp2 };
    if (!post)
        return FALSE;
    if (_beginthread(postDeferDeliver, nullptr, POSTDEFER_STACK_SIZE, post) == -1) {
        delete post;
        return FALSE;
    }
    return TRUE;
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
