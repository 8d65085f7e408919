// ExtListBoxTitle.cpp: "ELBTitle", the list box's title pane: every column title in its title
// box on the dialog background, scrolled sideways with the rows. It keeps nothing of its own and
// reads the list box's record through its parent.
#include "CtlLook.h"
#include "ExtListBox.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace elb {

namespace {

    HPS elbSpaceOf(MPARAM mp) { return HPS(LONGFROMMP(mp)); }

    MRESULT elbTitleRefresh(HWND hwnd)
    {
        HPS hps = WinGetPS(hwnd);
        WinSendMsg(hwnd, ELBTM_PAINT, MPFROMLONG(hps), MPVOID);
        WinReleasePS(hps);
        return 0;
    }

    MRESULT elbTitlePaint(HWND hwnd, HPS hps)
    {
        RECTL rect {};
        WinQueryWindowRect(hwnd, &rect);
        ctl::ctlFill(hps, rect, SYSCLR_DIALOGBACKGROUND);
        WinSendMsg(hwnd, ELBTM_DRAWTITLES, MPFROMLONG(hps), MPVOID);
        return 0;
    }

    // Titles in the space's own foreground colour, each clipped to its column.
    MRESULT elbDrawTitles(const ELBDATA& data, HPS hps)
    {
        RECTL pane {};
        WinQueryWindowRect(data.titlePane, &pane);
        int64_t left = elbColumnLeft(data, 0);
        for (LONG c = 0; c < data.columnCount && left < pane.xRight; ++c) {
            const int64_t right = left + data.columnWidths[c];
            if (right > pane.xLeft) {   // so left lies within a column width of the pane
                RECTL box { LONG(left), 2, LONG(std::min<int64_t>(right, INT32_MAX)),
                    data.maxBaselineExt + 1 };
                POINTL start { LONG(left), data.maxDescender + 2 };
                PSZ title = data.columnTitles[c];
                GpiCharStringPosAt(hps, &start, &box, CHS_CLIP, LONG(std::strlen(title)), title, nullptr);
            }
            left += data.columnWidths[c] + 9;
        }
        return 0;
    }

    MRESULT elbTitleWmPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinSendMsg(hwnd, ELBTM_PAINT, MPFROMLONG(hps), MPVOID);
        WinEndPaint(hps);
        return 0;
    }

}

}

using namespace elb;

MRESULT EXPENTRY ExtListBoxColTitleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ELBDATA* data = elbDataOfPane(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT: return elbTitleWmPaint(hwnd);
    case WM_CHAR: return WinSendMsg(data->listBox, WM_CHAR, mp1, mp2);
    case ELBTM_REFRESH: return elbTitleRefresh(hwnd);
    case ELBTM_PAINT: return elbTitlePaint(hwnd, elbSpaceOf(mp1));
    case ELBTM_DRAWTITLES: return elbDrawTitles(*data, elbSpaceOf(mp1));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
