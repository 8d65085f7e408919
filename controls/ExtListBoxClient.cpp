// ExtListBoxClient.cpp: "ELBClient", the list box's row pane. It keeps nothing of its own: at
// every message it reads the list box's record through its parent, paints the visible rows,
// the column separators and the highlighted selected row, and turns button 1 into selection
// changes, scrolling one row (or one character) every 50 ms while the pointer is held outside.
#include "CtlLook.h"
#include "ExtListBox.h"

#include <algorithm>
#include <cstring>

namespace elb {

namespace {

    // Draws the rows and follows the pointer by sending itself small messages, which the list box
    // also sends to redraw single rows. A full paint fills the pane, draws the separators, then
    // the rows, and each step relies on the one before. Button presses, moves, timer ticks and
    // releases store the pointer or the tracking flag in the shared record and then run one
    // tracking function, which picks the row under the pointer or scrolls. Vertical coordinates
    // grow upwards, so row 1 is at the pane's top edge.
    constexpr ULONG ELB_TRACK_TIMER = 1;
    constexpr ULONG ELB_TRACK_MS = 50;

    MRESULT elbSendSelf(HWND hwnd, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID)
    {
        return WinSendMsg(hwnd, msg, mp1, mp2);
    }

    // The sender keeps ownership of the space. It comes in the first parameter for whole-pane
    // messages and in the second where the first carries a row number.
    HPS elbSpaceOf(MPARAM mp) { return HPS(LONGFROMMP(mp)); }

    // Calls fn(x) for the separator after every column but the last that lies within the pane.
    template <typename Fn> void elbEachSeparator(const ELBDATA& data, const RECTL& pane, Fn fn)
    {
        int64_t left = elbColumnLeft(data, 0);
        for (LONG c = 0; c + 1 < data.columnCount; ++c) {
            // The line stands 5 pixels after the text and 4 before the next column: with widths 50
            // and 30, unscrolled, at 2 + 50 + 5 = 57, with the next text at 61. The sum stays
            // 64-bit until the range check has shown that it fits a LONG.
            const int64_t x = left + data.columnWidths[c] + 5;
            if (x >= pane.xLeft && x <= pane.xRight)
                fn(LONG(x));
            left += data.columnWidths[c] + 9;
        }
    }

    // With the pane's top at 100, position 30 and rows of 20, row 2 has its top at 100 + 30 - 20 =
    // 110, so its upper half is cut off. The result is held to half the LONG range so that callers
    // can subtract heights from it without overflow.
    LONG elbRowTop(const ELBDATA& data, const RECTL& pane, LONG row)
    {
        const int64_t top
            = int64_t(pane.yTop) + data.verticalPosition - int64_t(row - 1) * elbRowHeight(data);
        return LONG(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2));
    }

    // The row's texts, each clipped to its column's text box, in the space's colour.
    void elbDrawTexts(const ELBDATA& data, HPS hps, const RECTL& pane, LONG row)
    {
        const PSZ* texts = data.rows[row - 1];
        const LONG top = elbRowTop(data, pane, row);
        int64_t left = elbColumnLeft(data, 0);
        // Stops at the first column that starts beyond the right edge; columns wholly left of the
        // pane are skipped but still advance left.
        for (LONG c = 0; c < data.columnCount && left < pane.xRight; ++c) {
            const int64_t right = left + data.columnWidths[c];
            if (right > pane.xLeft) {   // so left lies within a column width of the pane
                RECTL box { LONG(left), top - 3 - data.maxBaselineExt,
                    LONG(std::min<int64_t>(right, INT32_MAX)), top - 3 };
                // The baseline sits above the box bottom by the deepest descender, so that letters
                // reaching below the line are not clipped.
                POINTL start { LONG(left), box.yBottom + data.maxDescender + 1 };
                GpiCharStringPosAt(
                    hps, &start, &box, CHS_CLIP, LONG(std::strlen(texts[c])), texts[c], nullptr);
            }
            left += data.columnWidths[c] + 9;
        }
    }

    // The separators across one row's band: its H pixel lines, from its top line to its bottom one.
    void elbDrawRowSeparators(const ELBDATA& data, HPS hps, const RECTL& pane, LONG row, LONG color)
    {
        const LONG top = elbRowTop(data, pane, row);
        elbEachSeparator(
            data, pane, [&](LONG x) { ctl::ctlLine(hps, x, top - 1, x, top - elbRowHeight(data), color); });
    }

    bool elbIsRow(const ELBDATA& data, LONG row) { return row >= 1 && row <= data.rowCount; }

    // The bottom of one band is the top of the next: in the example at elbRowTop, row 2 spans 90
    // to 110 and row 3 spans 70 to 90.
    RECTL elbBand(const ELBDATA& data, const RECTL& pane, LONG row)
    {
        const LONG top = elbRowTop(data, pane, row);
        return { pane.xLeft, top - elbRowHeight(data), pane.xRight, top };
    }

    MRESULT elbDrawGrid(const ELBDATA& data, HPS hps)
    {
        const RECTL pane = elbPaneRect(data);
        // The colour stays set in the space after this message, and the plain rows painted next
        // depend on it.
        GpiSetColor(hps, CLR_BLACK);
        elbEachSeparator(
            data, pane, [&](LONG x) { ctl::ctlLine(hps, x, pane.yTop, x, pane.yBottom, CLR_BLACK); });
        return 0;
    }

    // The fill must come first, as it would wipe out the rest. The grid comes before the rows so
    // that the selected row's highlight covers its piece of the lines and draws them again in its
    // own colour.
    MRESULT elbPaintPane(HWND hwnd, const ELBDATA& data, HPS hps)
    {
        ctl::ctlFill(hps, elbPaneRect(data), CLR_WHITE);
        elbSendSelf(hwnd, ELBCM_DRAWGRID, MPFROMLONG(hps));
        elbSendSelf(hwnd, ELBCM_PAINTROWS, MPFROMLONG(hps));
        return 0;
    }

    MRESULT elbPaintRows(HWND hwnd, const ELBDATA& data, HPS hps)
    {
        if (data.rowCount == 0)
            return 0;
        const VisibleRows visible = elbVisibleRows(data);
        for (LONG row = visible.first; row <= visible.last; ++row)
            elbSendSelf(hwnd, row == data.selectedRow ? ELBCM_DRAWSELECTED : ELBCM_DRAWROW, MPFROMLONG(row),
                MPFROMLONG(hps));
        return 0;
    }

    // Sets no colour and clears no background: it expects a freshly filled pane and black left in
    // the space by elbDrawGrid or elbDrawSelected.
    MRESULT elbDrawRow(const ELBDATA& data, LONG row, HPS hps)
    {
        if (elbIsRow(data, row))
            elbDrawTexts(data, hps, elbPaneRect(data), row);
        return 0;
    }

    // A number outside the list is ignored, which lets the list box pass 0 for no selection.
    MRESULT elbDrawSelected(const ELBDATA& data, LONG row, HPS hps)
    {
        if (!elbIsRow(data, row))
            return 0;
        const RECTL pane = elbPaneRect(data);
        ctl::ctlFill(hps, elbBand(data, pane, row), SYSCLR_HILITEBACKGROUND);
        GpiSetColor(hps, SYSCLR_HILITEFOREGROUND);   // the texts' colour too, with no separator in view
        elbDrawRowSeparators(data, hps, pane, row, SYSCLR_HILITEFOREGROUND);
        elbDrawTexts(data, hps, pane, row);
        // Put back for the plain rows that elbPaintRows draws after this one in the same space.
        GpiSetColor(hps, CLR_BLACK);
        return 0;
    }

    // Restores one row without a full paint, so it must itself redraw the background, the
    // separators that the fill covers, and the texts.
    MRESULT elbDrawUnselected(const ELBDATA& data, LONG row, HPS hps)
    {
        if (!elbIsRow(data, row))
            return 0;
        const RECTL pane = elbPaneRect(data);
        GpiSetColor(hps, CLR_BLACK);
        ctl::ctlFill(hps, elbBand(data, pane, row), SYSCLR_ENTRYFIELD);
        elbDrawRowSeparators(data, hps, pane, row, CLR_BLACK);
        elbDrawTexts(data, hps, pane, row);
        return 0;
    }

    // Paints at once in a space of its own instead of waiting for WM_PAINT. The titles are
    // refreshed too, since a changed column width moves them as well.
    MRESULT elbRefreshPane(HWND hwnd, const ELBDATA& data)
    {
        HPS hps = WinGetPS(hwnd);
        WinSendMsg(data.titlePane, ELBTM_REFRESH, MPVOID, MPVOID);
        elbSendSelf(hwnd, ELBCM_PAINT, MPFROMLONG(hps));
        WinReleasePS(hps);
        return 0;
    }

    MRESULT elbPaint(HWND hwnd)
    {
        // Begin and end are needed even though the whole pane is drawn: they mark the invalid area
        // as painted, without which WM_PAINT would keep coming.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        elbSendSelf(hwnd, ELBCM_PAINT, MPFROMLONG(hps));
        WinEndPaint(hps);
        return 0;
    }

    // The first visible row whose band holds y (its edges included, so that a point on the line
    // between two rows picks the upper one); 0 when none does.
    LONG elbRowAt(const ELBDATA& data, const RECTL& pane, LONG y)
    {
        const VisibleRows visible = elbVisibleRows(data);
        const int64_t h = elbRowHeight(data);
        const int64_t depth = int64_t(pane.yTop) + data.verticalPosition - y;   // below the content's top
        if (depth < 0 || data.rowCount == 0)
            return 0;
        // Rounding up gives a shared edge to the upper row: with rows of 20, depth 20 is row 1 and
        // depth 21 is row 2. Depth 0 would give row 0, hence the minimum of 1. Below a list of
        // three rows, depth 75 gives row 4, which the next test rejects.
        const int64_t row = std::max<int64_t>({ visible.first, (depth + h - 1) / h, 1 });
        if (row > visible.last || row > depth / h + 1)
            return 0;
        return LONG(row);
    }

    // Inside the pane the row under the pointer is selected, and empty space below the last row
    // changes nothing. Outside, it acts only when autoScroll is set, as the timer does, so the
    // speed of scrolling does not depend on how fast the pointer moves.
    MRESULT elbTrack(HWND hwnd, ELBDATA& data, bool autoScroll)
    {
        RECTL pane {};
        WinQueryWindowRect(hwnd, &pane);
        const LONG x = data.pointerX, y = data.pointerY;
        const bool inside = x >= pane.xLeft && x <= pane.xRight && y >= pane.yBottom && y <= pane.yTop;
        if (inside) {
            if (LONG row = elbRowAt(data, pane, y); row != 0)
                elbMoveSelection(data, row);
            return 0;
        }
        if (!autoScroll)
            return 0;
        if (y > pane.yTop) {
            if (data.selectedRow > 1)
                elbMoveSelection(data, data.selectedRow - 1);
            WinSendMsg(data.listBox, WM_VSCROLL, MPVOID, MPFROM2SHORT(0, SB_LINEUP));
        } else if (y < pane.yBottom) {
            // With nothing selected this picks row 1. The scroll follows even when the selection
            // is already on the last row.
            if (data.selectedRow < data.rowCount)
                elbMoveSelection(data, data.selectedRow + 1);
            WinSendMsg(data.listBox, WM_VSCROLL, MPVOID, MPFROM2SHORT(0, SB_LINEDOWN));
        }
        // Tested apart from the vertical case, so a pointer off a corner scrolls both ways in one
        // tick.
        if (x < pane.xLeft)
            WinSendMsg(data.listBox, WM_HSCROLL, MPVOID, MPFROM2SHORT(0, SB_LINELEFT));
        else if (x > pane.xRight)
            WinSendMsg(data.listBox, WM_HSCROLL, MPVOID, MPFROM2SHORT(0, SB_LINERIGHT));
        return 0;
    }

    void elbStorePointer(ELBDATA& data, MPARAM mp1)
    {
        // The halves arrive unsigned. With the pointer captured it can be left of or below the
        // pane, and the cast turns 65531 back into -5.
        data.pointerX = SHORT(SHORT1FROMMP(mp1));
        data.pointerY = SHORT(SHORT2FROMMP(mp1));
    }

    // The pointer is stored before the tracking message, which reads it from the record. The
    // capture brings moves and the release here even from outside the pane, and the timer keeps
    // scrolling going while the pointer rests there.
    MRESULT elbButtonDown(HWND hwnd, ELBDATA& data, MPARAM mp1)
    {
        elbStorePointer(data, mp1);
        data.tracking = 1;
        elbSendSelf(hwnd, ELBCM_TAKEFOCUS);
        elbSendSelf(hwnd, ELBCM_TRACK, MPFROMLONG(0));
        WinSetCapture(HWND_DESKTOP, hwnd);
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, ELB_TRACK_TIMER, ELB_TRACK_MS);
        return 0;
    }

    MRESULT elbMouseMove(HWND hwnd, ELBDATA& data, MPARAM mp1)
    {
        if (data.tracking) {
            elbStorePointer(data, mp1);
            elbSendSelf(hwnd, ELBCM_TRACK, MPFROMLONG(0));
        }
        return 0;
    }

    MRESULT elbTimer(HWND hwnd, const ELBDATA& data)
    {
        // A tick already queued when the button came up finds the flag cleared and does nothing.
        if (data.tracking)
            elbSendSelf(hwnd, ELBCM_TRACK, MPFROMLONG(1));
        return 0;
    }

    MRESULT elbButtonUp(HWND hwnd, ELBDATA& data, MPARAM mp1)
    {
        // Ignores a release with no tracked press before it, such as the one that follows a double
        // click, which does not start tracking.
        if (!data.tracking)
            return 0;
        elbStorePointer(data, mp1);
        data.tracking = 0;
        elbSendSelf(hwnd, ELBCM_TAKEFOCUS);
        // Takes the row at the point of release. Released outside, the selection stays as the last
        // tick left it.
        elbSendSelf(hwnd, ELBCM_TRACK, MPFROMLONG(0));
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, ELB_TRACK_TIMER);
        return 0;
    }

    // The first press of the pair has already made the selection, so the owner just hears that the
    // row was chosen.
    MRESULT elbDoubleClick(HWND hwnd, const ELBDATA& data)
    {
        elbSendSelf(hwnd, ELBCM_TAKEFOCUS);
        WinSendMsg(data.listBox, ELBM_NOTIFYENTER, MPVOID, MPVOID);
        return 0;
    }

    MRESULT elbTakeFocus(HWND hwnd)
    {
        // Skipped when the pane has the focus already, so a click does not set off needless focus
        // messages.
        if (WinQueryFocus(HWND_DESKTOP) != hwnd)
            WinFocusChange(HWND_DESKTOP, hwnd, 0);
        return 0;
    }

}

}

using namespace elb;

MRESULT EXPENTRY ExtListBoxClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Null when the list box has no record, as after a failed creation; default processing then
    // answers.
    ELBDATA* data = elbDataOfPane(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const LONG row = LONG(LONGFROMMP(mp1));
    switch (msg) {
    case WM_PAINT: return elbPaint(hwnd);
    case WM_TIMER: return elbTimer(hwnd, *data);
    case WM_MOUSEMOVE: return elbMouseMove(hwnd, *data, mp1);
    case WM_BUTTON1DOWN: return elbButtonDown(hwnd, *data, mp1);
    case WM_BUTTON1UP: return elbButtonUp(hwnd, *data, mp1);
    case WM_BUTTON1DBLCLK: return elbDoubleClick(hwnd, *data);
    // Clicking gives the focus to this pane, so keys arrive here, while the list box holds the
    // code that handles them.
    case WM_CHAR: return WinSendMsg(data->listBox, WM_CHAR, mp1, mp2);
    case WM_VSCROLL: return WinSendMsg(data->listBox, WM_VSCROLL, mp1, mp2);   // the wheel over the rows
    case ELBCM_DRAWGRID: return elbDrawGrid(*data, elbSpaceOf(mp1));
    case ELBCM_PAINT: return elbPaintPane(hwnd, *data, elbSpaceOf(mp1));
    case ELBCM_PAINTROWS: return elbPaintRows(hwnd, *data, elbSpaceOf(mp1));
    case ELBCM_DRAWROW: return elbDrawRow(*data, row, elbSpaceOf(mp2));
    case ELBCM_REFRESH: return elbRefreshPane(hwnd, *data);
    case ELBCM_DRAWSELECTED: return elbDrawSelected(*data, row, elbSpaceOf(mp2));
    case ELBCM_DRAWUNSELECTED: return elbDrawUnselected(*data, row, elbSpaceOf(mp2));
    case ELBCM_TRACK: return elbTrack(hwnd, *data, LONGFROMMP(mp1) != 0);
    case ELBCM_TAKEFOCUS: return elbTakeFocus(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
