// WinPresParam.cpp: setting and querying presentation parameters. Handles are checked here;
// the lookup lives in PresParams.cpp.
#include "PresParams.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

BOOL APIENTRY WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam)
{
    if (id == 0 || (cbParam > 0 && !pbParam))
        return pm::failWith(PMERR_INVALID_PARAMETER);
    pm::Desktop& desktop = pm::Desktop::instance();
    {
        pm::LockHolder held(desktop.lock);
        pm::Window* window = desktop.find(hwnd);
        if (!window || desktop.isRoot(*window))
            return pm::failWith(PMERR_INVALID_HWND);
        auto* bytes = static_cast<const uint8_t*>(pbParam);
        std::erase_if(window->presParams, [&](const pm::PresParam& p) { return p.id == id; });
        window->presParams.push_back(pm::PresParam { id, std::vector<uint8_t>(bytes, bytes + cbParam) });
    }
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
    WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

ULONG APIENTRY WinQueryPresParam(
    HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    pm::Inherit inherit = (fs & QPF_NOINHERIT) ? pm::Inherit::No : pm::Inherit::Yes;
    const pm::PresParam* param = pm::findPresParam(desktop, *window, id1, id2, inherit);
    if (!param)
        return 0;
    if (pulId)
        *pulId = param->id;
    ULONG count = std::min<ULONG>(cbBuf, static_cast<ULONG>(param->bytes.size()));
    if (count && pbBuf)
        std::memcpy(pbBuf, param->bytes.data(), count);
    return pbBuf ? count : 0;
}
