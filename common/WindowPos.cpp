// WindowPos.cpp: placement through WinQueryWindowPos and WinSetWindowPos; saved positions go
// through the profile calls as explicit bytes, never as the record's memory.
#include "WindowPos.h"

#include "vlprf.h"

namespace {

void windowPosPutWord(BYTE* at, ULONG value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = BYTE(value >> (8 * i));
}

ULONG windowPosWord(const BYTE* at)
{
    return ULONG(at[0]) | ULONG(at[1]) << 8 | ULONG(at[2]) << 16 | ULONG(at[3]) << 24;
}

// Field order of the record: fl, cy, cx, y, x, hwndInsertBehind, hwnd, two reserved words.
void windowPosEncode(const SWP& swp, BYTE* record)
{
    const ULONG words[9] = { swp.fl, ULONG(swp.cy), ULONG(swp.cx), ULONG(swp.y), ULONG(swp.x),
        swp.hwndInsertBehind, swp.hwnd, swp.ulReserved1, swp.ulReserved2 };
    for (int i = 0; i < 9; ++i)
        windowPosPutWord(record + 4 * i, words[i]);
}

SWP windowPosDecode(const BYTE* record)
{
    SWP swp {};
    swp.fl = windowPosWord(record);
    swp.cy = LONG(windowPosWord(record + 4));
    swp.cx = LONG(windowPosWord(record + 8));
    swp.y = LONG(windowPosWord(record + 12));
    swp.x = LONG(windowPosWord(record + 16));
    swp.hwndInsertBehind = windowPosWord(record + 20);
    swp.hwnd = windowPosWord(record + 24);
    swp.ulReserved1 = windowPosWord(record + 28);
    swp.ulReserved2 = windowPosWord(record + 32);
    return swp;
}

}

BOOL SaveWindowPos(HWND hwnd, PCSZ profileName, PCSZ application, PCSZ key)
{
    HINI profile = PrfOpenProfile(WinQueryAnchorBlock(hwnd), profileName);
    if (profile == NULLHANDLE)
        return FALSE;
    SWP swp {};
    BOOL saved = FALSE;
    if (WinQueryWindowPos(hwnd, &swp)) {
        BYTE record[WINDOWPOS_RECORD_SIZE];
        windowPosEncode(swp, record);
        saved = PrfWriteProfileData(profile, application, key, record, sizeof record);
    }
    PrfCloseProfile(profile);
    return saved;
}

BOOL RestoreWindowPos(HWND hwnd, PCSZ profileName, PCSZ application, PCSZ key, BOOL setSize)
{
    HINI profile = PrfOpenProfile(WinQueryAnchorBlock(hwnd), profileName);
    if (profile == NULLHANDLE)
        return FALSE;
    BYTE record[WINDOWPOS_RECORD_SIZE];
    ULONG size = sizeof record;
    BOOL read = PrfQueryProfileData(profile, application, key, record, &size);
    PrfCloseProfile(profile);
    // A shorter record would leave part of the position unknown.
    if (!read || size != sizeof record)
        return FALSE;
    SWP swp = windowPosDecode(record);
    if (swp.fl & SWP_MINIMIZE)
        return FALSE;
    ULONG flags = setSize ? SWP_MOVE | SWP_SIZE : SWP_MOVE;
    return WinSetWindowPos(hwnd, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy, flags);
}

BOOL CenterWindow(HWND hwnd)
{
    SWP window {}, parent {};
    if (!WinQueryWindowPos(hwnd, &window) || !WinQueryWindowPos(WinQueryWindow(hwnd, QW_PARENT), &parent))
        return FALSE;
    // The window's position is in its parent's coordinates, so the parent's own origin does not
    // enter: the centre is half the parent's size in.
    LONG x = parent.cx / 2 - window.cx / 2;
    LONG y = parent.cy / 2 - window.cy / 2;
    return WinSetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}

BOOL SetDialogRect(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy)
{
    POINTL points[2] = { { x, y }, { cx, cy } };
    if (!WinMapDlgPoints(hwnd, points, 2, TRUE))
        return FALSE;
    return WinSetWindowPos(
        hwnd, HWND_TOP, points[0].x, points[0].y, points[1].x, points[1].y, SWP_MOVE | SWP_SIZE);
}
