// QCBitmapPane.cpp: "QCBITMAPCLASS", the video pane: one bitmap at a time, centred at its own
// size or stretched over the pane, or in its place one of two notices. The pane owns the
// bitmap it holds. Its record hangs off the only window word; the client drives it by
// messages and the pane sends nothing back.
#include "vlctrls.h"

#include <cstring>
#include <new>

namespace {

constexpr LONG QCBW_DATA = 0;
constexpr ULONG QCB_WORDS = 4;

constexpr char QCB_NOTICE_FONT[] = "8.Helv";
constexpr char QCB_DECLINED[] = "Remote declined video.";
constexpr char QCB_FLOATING[] = "See floating video window.";

struct QCBMDATA {
    BYTE hasBitmap = 0;
    BYTE stretch = 0;
    HBITMAP hbm = NULLHANDLE;
    BYTE declined = 0;
    BYTE floating = 0;
};

QCBMDATA* qcbData(HWND hwnd) { return static_cast<QCBMDATA*>(WinQueryWindowPtr(hwnd, QCBW_DATA)); }

MRESULT qcbRepaint(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

bool qcbBitmapSize(HBITMAP hbm, LONG& width, LONG& height)
{
    BITMAPINFOHEADER header {};
    header.cbFix = sizeof header;
    if (!GpiQueryBitmapParameters(hbm, &header))
        return false;
    width = header.cx;
    height = header.cy;
    return true;
}

// Setting a presentation parameter invalidates the whole window, so the font is set only when
// it differs and before the paint takes the update area: a notice costs one paint.
void qcbUseNoticeFont(HWND hwnd)
{
    char font[sizeof QCB_NOTICE_FONT] {};
    ULONG got = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, QPF_NOINHERIT);
    if (got == sizeof font && std::memcmp(font, QCB_NOTICE_FONT, sizeof font) == 0)
        return;
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, sizeof QCB_NOTICE_FONT, const_cast<char*>(QCB_NOTICE_FONT));
}

void qcbDrawNotice(HPS hps, RECTL pane, const char* text)
{
    WinDrawText(hps, -1, const_cast<char*>(text), &pane, CLR_NEUTRAL, CLR_BACKGROUND,
        DT_CENTER | DT_VCENTER | DT_ERASERECT);
}

void qcbDrawPicture(HPS hps, RECTL pane, const QCBMDATA& data)
{
    LONG width = 0, height = 0;
    if (!qcbBitmapSize(data.hbm, width, height))
        return;
    if (data.stretch) {
        WinDrawBitmap(hps, data.hbm, nullptr, reinterpret_cast<PPOINTL>(&pane), CLR_BACKGROUND,
            CLR_BACKGROUND, DBM_STRETCH);
        return;
    }
    POINTL at { pane.xRight / 2 - width / 2, pane.yTop / 2 - height / 2 };
    WinDrawBitmap(hps, data.hbm, nullptr, &at, CLR_BACKGROUND, CLR_BACKGROUND, DBM_NORMAL);
}

MRESULT qcbPaint(HWND hwnd)
{
    QCBMDATA* data = qcbData(hwnd);
    if (data && (data->declined || data->floating))
        qcbUseNoticeFont(hwnd);
    RECTL update {};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (!hps)
        return 0;
    if (!data || !(data->stretch && data->hasBitmap))
        WinFillRect(hps, &update, CLR_WHITE);
    RECTL pane {};
    WinQueryWindowRect(hwnd, &pane);
    if (data && data->hasBitmap && !data->declined)
        qcbDrawPicture(hps, pane, *data);
    if (data && data->declined)
        qcbDrawNotice(hps, pane, QCB_DECLINED);
    if (data && data->floating)
        qcbDrawNotice(hps, pane, QCB_FLOATING);
    WinEndPaint(hps);
    return 0;
}

void qcbDeleteHeld(QCBMDATA& data)
{
    if (data.hasBitmap)
        GpiDeleteBitmap(data.hbm);
    data.hasBitmap = 0;
    data.hbm = NULLHANDLE;
}

enum class Previous { Delete, Keep };

MRESULT qcbSetBitmap(HWND hwnd, HBITMAP hbm, Previous previous)
{
    QCBMDATA* data = qcbData(hwnd);
    if (!data)
        return 0;
    // Asked to show the picture it already holds: deleting it first would show nothing.
    if (previous == Previous::Delete && !(data->hasBitmap && data->hbm == hbm))
        qcbDeleteHeld(*data);
    data->hbm = hbm;
    data->hasBitmap = 1;
    return qcbRepaint(hwnd);
}

MRESULT qcbClear(HWND hwnd)
{
    if (QCBMDATA* data = qcbData(hwnd)) {
        qcbDeleteHeld(*data);
        data->declined = 0;
    }
    return qcbRepaint(hwnd);
}

MRESULT qcbSetFlag(HWND hwnd, BYTE QCBMDATA::*flag, MPARAM mp1)
{
    if (QCBMDATA* data = qcbData(hwnd))
        data->*flag = BYTE(LONGFROMMP(mp1) & 0xff);
    return qcbRepaint(hwnd);
}

// The frame gets the bitmap's size plus one size border and the title bar.
MRESULT qcbSizeParent(HWND hwnd)
{
    QCBMDATA* data = qcbData(hwnd);
    LONG width = 0, height = 0;
    if (!data || !data->hasBitmap || data->stretch || !qcbBitmapSize(data->hbm, width, height))
        return 0;
    const LONG wantWidth = width + WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    const LONG wantHeight = height + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR)
        + WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    SWP pos {};
    if (!WinQueryWindowPos(parent, &pos) || (pos.cx == wantWidth && pos.cy == wantHeight))
        return 0;
    WinSetWindowPos(parent, NULLHANDLE, 0, 0, wantWidth, wantHeight, SWP_SIZE);
    return 0;
}

MRESULT qcbCreate(HWND hwnd)
{
    QCBMDATA* data = new (std::nothrow) QCBMDATA;
    if (!data)
        return MRFROMLONG(TRUE);   // refused: no pane without its record
    WinSetWindowPtr(hwnd, QCBW_DATA, data);
    return 0;
}

MRESULT qcbDestroy(HWND hwnd)
{
    if (QCBMDATA* data = qcbData(hwnd)) {
        qcbDeleteHeld(*data);
        WinSetWindowPtr(hwnd, QCBW_DATA, nullptr);
        delete data;
    }
    return 0;
}

MRESULT qcbClose(HWND hwnd)
{
    WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
    return 0;
}

MRESULT EXPENTRY QCBitmapWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return qcbCreate(hwnd);
    case WM_DESTROY: return qcbDestroy(hwnd);
    case WM_PAINT: return qcbPaint(hwnd);
    case WM_CLOSE: return qcbClose(hwnd);
    case QCBM_SETBITMAP: return qcbSetBitmap(hwnd, HBITMAP(LONGFROMMP(mp1)), Previous::Delete);
    case QCBM_SETBITMAPKEEPOLD: return qcbSetBitmap(hwnd, HBITMAP(LONGFROMMP(mp1)), Previous::Keep);
    case QCBM_SETSTRETCH: return qcbSetFlag(hwnd, &QCBMDATA::stretch, mp1);
    case QCBM_SETDECLINED: return qcbSetFlag(hwnd, &QCBMDATA::declined, mp1);
    case QCBM_SETFLOATING: return qcbSetFlag(hwnd, &QCBMDATA::floating, mp1);
    case QCBM_SIZEPARENT: return qcbSizeParent(hwnd);
    case QCBM_CLEAR: return qcbClear(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

BOOL APIENTRY QCBitmapRegister(HAB hab)
{
    return WinRegisterClass(hab, "QCBITMAPCLASS", QCBitmapWndProc, CS_SIZEREDRAW, QCB_WORDS);
}
