// WinPresParam.cpp: setting and querying presentation parameters. Handles are checked here;
// the lookup lives in pm::Desktop.
#include "Desktop.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

BOOL APIENTRY WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam)
{
    // A null pbParam passes when cbParam is 0.
    if (id == 0 || (cbParam > 0 && !pbParam))
        return pm::failWith(PMERR_INVALID_PARAMETER);
    if (!pm::Desktop::instance().setPresParam(hwnd, id, static_cast<const uint8_t*>(pbParam), cbParam))
        return FALSE;
    // Sent after the value is stored, so a procedure that queries it while handling the message
    // finds the new one.
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
    WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

ULONG APIENTRY WinQueryPresParam(
    HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs)
{
    pm::Inherit inherit = (fs & QPF_NOINHERIT) ? pm::Inherit::No : pm::Inherit::Yes;
    std::optional<pm::PresParam> param = pm::Desktop::instance().presParam(hwnd, id1, id2, inherit);
    if (!param)
        return 0;
    if (pulId)
        *pulId = param->id;
    // A short buffer truncates: 12 stored bytes with cbBuf 8 copy 8 and return 8. A null pbBuf
    // returns 0 even for a parameter that was found, though pulId is filled in.
    ULONG count = std::min<ULONG>(cbBuf, static_cast<ULONG>(param->bytes.size()));
    if (count && pbBuf)
        std::memcpy(pbBuf, param->bytes.data(), count);
    return pbBuf ? count : 0;
}
