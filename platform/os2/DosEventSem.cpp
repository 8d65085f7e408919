// DosEventSem.cpp: the event semaphore calls. Names and handles are checked here; the
// semaphores themselves are os2::EventSemaphore's.
#include "EventSemaphore.h"
#include "vlos2.h"

#include <new>

APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG, BOOL32 fState)
{
    if (!phev)
        return ERROR_INVALID_PARAMETER;
    // Only unnamed semaphores are made: a null or empty name passes, any other is refused.
    if (pszName && *pszName)
        return ERROR_INVALID_NAME;
    // With nothrow, a failed allocation of the semaphore gives a null pointer, which the next
    // check turns into a result code.
    std::shared_ptr<os2::EventSemaphore> semaphore(new (std::nothrow) os2::EventSemaphore(fState != FALSE));
    if (!semaphore)
        return ERROR_NOT_ENOUGH_MEMORY;
    *phev = os2::addEventHandle(std::move(semaphore));
    return NO_ERROR;
}

APIRET APIENTRY DosPostEventSem(HEV hev)
{
    std::shared_ptr<os2::EventSemaphore> semaphore = os2::findEventHandle(hev);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    return semaphore->post();
}

APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt)
{
    std::shared_ptr<os2::EventSemaphore> semaphore = os2::findEventHandle(hev);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    // The count starts at 0 and is handed out whatever reset answers, so a caller that passes a
    // pointer never reads an unset value.
    ULONG postCount = 0;
    APIRET result = semaphore->reset(postCount);
    if (pulPostCt)
        *pulPostCt = postCount;
    return result;
}

APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout)
{
    // This shared pointer keeps the semaphore alive for the length of the wait, even when another
    // thread closes the handle meanwhile.
    std::shared_ptr<os2::EventSemaphore> semaphore = os2::findEventHandle(hev);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    return semaphore->wait(ulTimeout);
}

APIRET APIENTRY DosQueryEventSem(HEV hev, PULONG pulPostCt)
{
    // Unlike in DosResetEventSem, the count is the sole output here, so its pointer is required.
    if (!pulPostCt)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<os2::EventSemaphore> semaphore = os2::findEventHandle(hev);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    *pulPostCt = semaphore->postCount();
    return NO_ERROR;
}

APIRET APIENTRY DosCloseEventSem(HEV hev) { return os2::closeEventHandle(hev); }
