// WinDefWindowProc.cpp: what a window does with a message its procedure passes on: it keeps
// its text, closes by ending its thread's loop, hands keys to its owner, turns a click of
// button 2 into WM_CONTEXTMENU and refuses the pointer while disabled.
#include "Desktop.h"
#include "Paint.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

namespace {

MRESULT pmSetParams(HWND hwnd, const WNDPARAMS* params)
{
    if (!params)
        return MRFROMSHORT(FALSE);
    if (params->fsStatus & WPM_TEXT)
        pm::Desktop::instance().setText(hwnd, params->pszText ? params->pszText : "");
    return MRFROMSHORT(TRUE);
}

MRESULT pmQueryParams(HWND hwnd, WNDPARAMS* params)
{
    if (!params)
        return MRFROMSHORT(FALSE);
    std::string text = pm::Desktop::instance().text(hwnd);
    if ((params->fsStatus & WPM_TEXT) && params->pszText && params->cchText > 0) {
        size_t count = std::min<size_t>(text.size(), params->cchText - 1);   // cchText is the buffer's size
        std::memcpy(params->pszText, text.data(), count);
        params->pszText[count] = '\0';
    }
    if (params->fsStatus & WPM_CCHTEXT)
        params->cchText = static_cast<ULONG>(text.size());
    if (params->fsStatus & WPM_CBPRESPARAMS)
        params->cbPresParams = 0;
    if (params->fsStatus & WPM_CBCTLDATA)
        params->cbCtlData = 0;
    return MRFROMSHORT(TRUE);
}

MRESULT pmHitTest(HWND hwnd) { return MRFROMLONG(WinIsWindowEnabled(hwnd) ? HT_NORMAL : HT_ERROR); }

}

MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SETWINDOWPARAMS: return pmSetParams(hwnd, static_cast<const WNDPARAMS*>(mp1));
    case WM_QUERYWINDOWPARAMS: return pmQueryParams(hwnd, static_cast<WNDPARAMS*>(mp1));
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
    case WM_PAINT: pm::paintNothing(hwnd); return nullptr;
    case WM_HITTEST: return pmHitTest(hwnd);
    case WM_CHAR: {
        HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMSHORT(FALSE);
    }
    case WM_BUTTON2CLICK: return WinSendMsg(hwnd, WM_CONTEXTMENU, mp1, MPFROM2SHORT(0, TRUE));
    }
    return nullptr;
}
