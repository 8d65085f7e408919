// ExtListBox.cpp: "ELBClass", the extended list box window. It owns the rows and columns (kept
// by ExtListBoxRows.cpp), lays out its scroll bars and panes once, at creation, answers every
// ELBM_ message, scrolls, moves the selection by keyboard and notifies its owner. Scroll
// positions are kept in pixels; the standard scroll bars, whose ranges are 16-bit, are given
// them scaled, so that the thumb of a long list still travels to its end.
#include "ExtListBox.h"
#include "CtlLook.h"

#include <algorithm>
#include <cstdlib>

namespace elb {

namespace {

    // Routes the window's messages to handlers that work on one heap record, attached to the
    // window at creation. Handlers that change rows or columns call the row store, recompute the
    // scroll limits and have the row pane repaint when needed. Keys, scroll bars and the row pane
    // ask for scrolling with the same two messages, so it all ends in one function. The panes find
    // the record through their parent, so it is attached before they are created and freed after
    // they are destroyed. Moving the selection by key or pointer notifies the owner; setting it by
    // message does not.
    constexpr ULONG ELB_WINDOW_WORDS = 4;   // the instance record's pointer
    constexpr LONG ELB_BAR_LIMIT = 32767;   // largest position of a standard scroll bar

    // The last position a scroll bar is given for a maximum: maximum - 1, or the bar's limit.
    LONG elbBarLast(LONG maximum) { return std::min(maximum - 1, ELB_BAR_LIMIT); }

    // Up to a maximum of 32768 a bar position is the pixel position itself; from 32769 on, both
    // conversions below scale.
    bool elbBarScaled(LONG maximum) { return maximum - 1 > ELB_BAR_LIMIT; }

    // A position in pixels (0 to maximum) as a scroll bar position, and back.
    SHORT elbToBar(LONG position, LONG maximum)
    {
        if (!elbBarScaled(maximum))
            return SHORT(position);
        // Rounded to the nearest bar step, in 64 bits because the product outgrows a LONG. With
        // maximum 100001, position 50000 gives (50000 * 32767 + 50000) / 100000 = 16384.
        const int64_t scaled = (int64_t(position) * ELB_BAR_LIMIT + (maximum - 1) / 2) / (maximum - 1);
        // A position equal to the maximum can round past the limit: 32769 of 32769 gives 32768,
        // which would turn negative as a SHORT.
        return SHORT(std::min<int64_t>(scaled, ELB_BAR_LIMIT));
    }

    // The inverse of elbToBar, exact while the bar is unscaled. Scaled, one bar step covers
    // several pixels, so a round trip may shift a little: with maximum 100001, slider 16384 comes
    // back as 50002, not 50000. The record therefore keeps the pixel position and never reads it
    // back from the bar, except while the thumb is dragged.
    LONG elbFromBar(USHORT slider, LONG maximum)
    {
        if (!elbBarScaled(maximum))
            return slider;
        return LONG((int64_t(slider) * (maximum - 1) + ELB_BAR_LIMIT / 2) / ELB_BAR_LIMIT);
    }

    // Sets thumb size, range and position together. The thumb stands for the visible part of the
    // whole content, which is visible + maximum pixels long. Both numbers travel as 16-bit halves
    // of one parameter, so a longer content is scaled down in proportion.
    void elbSetBar(HWND bar, LONG visible, LONG maximum, LONG position)
    {
        int64_t total = int64_t(visible) + maximum;
        int64_t shown = visible;
        if (total > ELB_BAR_LIMIT) {
            // Visible 300 of 100000 pixels becomes 98 of 32767. The lower bound of 1 keeps a thumb
            // for a very long list.
            shown = std::max<int64_t>(1, shown * ELB_BAR_LIMIT / total);
            total = ELB_BAR_LIMIT;
        }
        WinSendMsg(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(shown, total), MPVOID);
        WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(elbToBar(position, maximum)),
            MPFROM2SHORT(0, elbBarLast(maximum)));
    }

    // Each column takes its widest text plus 4 pixels, with 5 more between neighbours: widths 50
    // and 30 give 54 + 34 + 5 = 93. This must agree with the step of width + 9 in elbColumnLeft,
    // or the horizontal bar would stop short of the last column or run past it.
    LONG elbContentWidth(const ELBDATA& data)
    {
        int64_t width = 0;
        for (LONG c = 0; c < data.columnCount; ++c)
            width += data.columnWidths[c] + 4;
        if (data.columnCount > 1)
            width += 5 * int64_t(data.columnCount - 1);
        return LONG(std::min<int64_t>(width, INT32_MAX));
    }

    // The product is taken in 64 bits and capped, so that a huge row count cannot wrap to a
    // negative height and switch scrolling off.
    LONG elbContentHeight(const ELBDATA& data)
    {
        return LONG(std::min<int64_t>(int64_t(data.rowCount) * elbRowHeight(data), INT32_MAX));
    }

    // The control id and the code share the first parameter and the window handle is the second.
    // The message is sent, not posted, so the owner has dealt with it before the caller goes on.
    MRESULT elbNotify(HWND hwnd, USHORT code)
    {
        USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
        WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_CONTROL, MPFROM2SHORT(id, code), MPFROMHWND(hwnd));
        return 0;
    }

    void elbRefresh(const ELBDATA& data) { WinSendMsg(data.rowPane, ELBCM_REFRESH, MPVOID, MPVOID); }

    void elbUpdateScrollBars(HWND hwnd) { WinSendMsg(hwnd, ELBM_UPDATESCROLLBARS, MPVOID, MPVOID); }

    // Rows that are partly in view count as showing. The answer depends on the current row count
    // and scroll position, so callers that remove or replace a row ask before the change.
    bool elbRowShows(const ELBDATA& data, LONG row)
    {
        VisibleRows visible = elbVisibleRows(data);
        return row >= visible.first && row <= visible.last;
    }

    // Runs fn with a presentation space of the list box window, on which texts are measured.
    template <typename Fn> auto elbMeasuring(const ELBDATA& data, Fn fn)
    {
        // fn must return normally, since the space is released after it; its result is handed on
        // by value.
        HPS hps = WinGetPS(data.listBox);
        auto result = fn(hps);
        WinReleasePS(hps);
        return result;
    }

    MRESULT elbCreate(HWND hwnd, const CREATESTRUCT* create)
    {
        // Zeroed memory is a valid empty list: no columns, no rows, nothing selected, both
        // positions at 0.
        auto* data = static_cast<ELBDATA*>(std::calloc(1, sizeof(ELBDATA)));
        if (!data)
            return MRFROMLONG(TRUE);   // refused: the window cannot work without its record
        data->listBox = hwnd;
        // An empty list is in both orders at once, so the first sorted insert can use the quick
        // path whichever way it sorts.
        data->rowsAscending = data->rowsDescending = 1;
        // The pointer must be set before the next message is sent: the window procedure hands
        // messages to default processing while it is null, and the font metrics would stay 0.
        WinSetWindowPtr(hwnd, 0, data);
        WinSendMsg(hwnd, ELBM_UPDATEFONTMETRICS, MPVOID, MPVOID);
        const LONG w0 = create->cx, h0 = create->cy;
        const LONG cxv = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        const LONG cyh = WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
        // Needs the metrics just read, since the title pane is one row high and the row pane gets
        // what is left.
        const LONG h = elbRowHeight(*data);
        auto child = [&](PCSZ cls, ULONG style, ULONG id, LONG x, LONG y, LONG cx, LONG cy) {
            return WinCreateWindow(
                hwnd, cls, "", style | WS_VISIBLE, x, y, cx, cy, hwnd, HWND_TOP, id, nullptr, nullptr);
        };
        // With a window of 200 by 150, bars 16 thick and rows 20 high, the title pane covers y 129
        // to 148 and the row pane y 17 to 126. The pixel lines left free at the top, at the left
        // and between the panes are those elbPaint draws on, so the two layouts must change
        // together.
        data->horizontalScrollBar = child(WC_SCROLLBAR, SBS_HORZ, ELB_ID_HORZSCROLL, 0, 0, w0 - cxv, cyh);
        data->verticalScrollBar = child(WC_SCROLLBAR, SBS_VERT, ELB_ID_VERTSCROLL, w0 - cxv, 0, cxv, h0);
        data->titlePane = child("ELBTitle", 0, ELB_ID_TITLE, 1, h0 - h - 1, w0 - cxv - 2, h);
        data->rowPane = child("ELBClient", 0, ELB_ID_CLIENT, 1, cyh + 1, w0 - cxv - 2, h0 - h - cyh - 4);
        if (!data->horizontalScrollBar || !data->verticalScrollBar || !data->titlePane || !data->rowPane) {
            // Cleared before the record is freed, so that a later message to this window or to a
            // child already made finds no record instead of freed memory.
            WinSetWindowPtr(hwnd, 0, nullptr);
            std::free(data);
            return MRFROMLONG(TRUE);   // the children made so far go with the refused window
        }
        elbUpdateScrollBars(hwnd);
        return 0;
    }

    // The children go first, while the record they read through their parent still exists. The
    // pointer is cleared before the free, so messages that still arrive get default processing.
    MRESULT elbDestroy(HWND hwnd)
    {
        ELBDATA* data = elbData(hwnd);
        if (!data)
            return 0;
        WinDestroyWindow(data->horizontalScrollBar);
        WinDestroyWindow(data->verticalScrollBar);
        WinDestroyWindow(data->rowPane);
        WinDestroyWindow(data->titlePane);
        elbFreeAll(*data);
        WinSetWindowPtr(hwnd, 0, nullptr);
        std::free(data);
        return 0;
    }

    MRESULT elbUpdateFontMetrics(ELBDATA& data)
    {
        FONTMETRICS metrics {};
        HPS hps = WinGetPS(data.listBox);
        BOOL ok = GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
        WinReleasePS(hps);
        // When the query fails the former metrics stay. At creation those are zeros, which still
        // give a row height of 4.
        if (ok) {
            data.averageCharWidth = metrics.lAveCharWidth;
            data.maxDescender = metrics.lMaxDescender;
            data.maxBaselineExt = metrics.lMaxBaselineExt;
        }
        return 0;
    }

    // Replies 0 whether or not the column was added. A failed addition has changed nothing, so
    // neither bars nor panes are touched.
    MRESULT elbAddColumnMessage(HWND hwnd, ELBDATA& data, PCSZ title)
    {
        if (!elbMeasuring(data, [&](HPS hps) { return elbAddColumn(data, hps, title); }))
            return 0;
        elbUpdateScrollBars(hwnd);
        elbRefresh(data);
        return 0;
    }

    // The maximum is how far the content reaches beyond the pane, and 0 when it fits: 50 rows of
    // 20 pixels in a pane of 110 give 1000 - 110 = 890. It has to run after a change of row count
    // or column width, because elbScroll limits its movement by these stored values.
    MRESULT elbUpdateScrollBarsMessage(ELBDATA& data)
    {
        const RECTL pane = elbPaneRect(data);
        const LONG paneWidth = pane.xRight - pane.xLeft;
        const LONG paneHeight = pane.yTop - pane.yBottom;
        data.horizontalMaximum = std::max<LONG>(0, elbContentWidth(data) - paneWidth);
        elbSetBar(data.horizontalScrollBar, paneWidth, data.horizontalMaximum, data.horizontalPosition);
        data.verticalMaximum = std::max<LONG>(0, elbContentHeight(data) - paneHeight);
        elbSetBar(data.verticalScrollBar, paneHeight, data.verticalMaximum, data.verticalPosition);
        return 0;
    }

    // A position from 1 to row count + 1 puts the new row at that number, and a sort code puts it
    // in order of the first column. Any other position appends, as does a sort code while there
    // are no columns to sort by. The reply is 0 in each case.
    MRESULT elbInsertRowMessage(HWND hwnd, ELBDATA& data, LONG position, const PCSZ* texts)
    {
        if (!texts && data.columnCount > 0)
            return 0;
        const bool sortAscending = position == ELB_SORTASCENDING;
        const bool sorting = (sortAscending || position == ELB_SORTDESCENDING) && data.columnCount > 0;
        LONG index = position >= 1 && position <= data.rowCount + 1 ? position - 1 : data.rowCount;
        // Rows already in the order asked for take the new row where it belongs; any others are
        // sorted whole once it is in.
        const bool inOrder = sorting && (sortAscending ? data.rowsAscending : data.rowsDescending);
        // A null first text is looked up as an empty one. elbSortedIndex answers with the place
        // after equal rows, so rows with the same key keep their order of insertion.
        if (inOrder)
            index = elbSortedIndex(data, texts[0] ? texts[0] : "", !sortAscending);
        RowChange change;
        if (!elbMeasuring(data, [&](HPS hps) { return elbInsertRow(data, hps, index, texts, change); }))
            return 0;
        if (sorting && !inOrder)
            elbSortRows(data, !sortAscending);
        elbUpdateScrollBars(hwnd);
        // A sort can move any row and a wider column shifts those to its right, so both repaint;
        // otherwise it depends on whether the new row is in view. The test runs after the insert,
        // when index + 1 is the row's own number.
        if (sorting || change.widened || elbRowShows(data, index + 1))
            elbRefresh(data);
        return 0;
    }

    // Replies with the number of rows left. A reply of 0 can mean that the last row went or that
    // the row number was refused.
    MRESULT elbDeleteRowMessage(HWND hwnd, ELBDATA& data, LONG row)
    {
        if (data.rowCount == 0 || row < 1 || row > data.rowCount)
            return 0;
        // Asked while the row still exists: after the deletion its number belongs to the next row,
        // or to none.
        const bool showed = elbRowShows(data, row);
        RowChange change;
        elbDeleteRow(data, row - 1, change);
        if (row == data.selectedRow)
            data.selectedRow = 0;
        elbUpdateScrollBars(hwnd);
        if (showed || change.remeasured)
            elbRefresh(data);
        return MRFROMLONG(data.rowCount);
    }

    // Replies with the row count, which is at least 1 here, so 0 tells the caller that the row was
    // refused or that memory ran out.
    MRESULT elbSetRowMessage(HWND hwnd, ELBDATA& data, LONG row, const PCSZ* texts)
    {
        if (data.rowCount == 0 || row < 1 || row > data.rowCount || (!texts && data.columnCount > 0))
            return 0;
        const bool showed = elbRowShows(data, row);
        RowChange change;
        if (!elbMeasuring(data, [&](HPS hps) { return elbReplaceRow(data, hps, row - 1, texts, change); }))
            return 0;
        // A changed width changes the content's width, which the horizontal bar must follow.
        if (change.widthChanged)
            elbUpdateScrollBars(hwnd);
        if (showed || change.remeasured || change.widened)
            elbRefresh(data);
        return MRFROMLONG(data.rowCount);
    }

    // Both positions go back to 0 before the bars are updated, so that the thumbs are set to the
    // start. The maxima are then computed anew from what is left.
    MRESULT elbDeleteAllMessage(HWND hwnd, ELBDATA& data)
    {
        elbDeleteAllRows(data);
        data.selectedRow = 0;
        data.horizontalPosition = data.horizontalMaximum = 0;
        data.verticalPosition = data.verticalMaximum = 0;
        elbUpdateScrollBars(hwnd);
        elbRefresh(data);
        return 0;
    }

    // A row number out of range leaves the buffers untouched; the reply is 0 either way.
    MRESULT elbQueryRowMessage(const ELBDATA& data, LONG row, PSZ* buffers)
    {
        if (row >= 1 && row <= data.rowCount)
            elbCopyRow(data, row - 1, buffers);
        return 0;
    }

    // Finds the first row, from the given one on, whose flagged columns all equal the wanted
    // texts, ignoring the case of A-Z. The reply is the row number or 0. A caller can go on to the
    // next match by passing the found row + 1; past the last row that yields 0.
    MRESULT elbSearchRowMessage(const ELBDATA& data, LONG first, const ELBSEARCH* search)
    {
        const LONG start = std::max<LONG>(first, 1);
        if (!search || start > data.rowCount)
            return 0;
        const BYTE* flags = search->matchFlags;
        LONG lead = -1;   // the first column that must match
        for (LONG c = 0; flags && c < data.columnCount; ++c)
            if (flags[c]) {
                if (!search->texts || !search->texts[c])
                    return 0;   // a wanted value that is not there matches no row
                if (lead < 0)
                    lead = c;
            }
        if (lead < 0)
            return MRFROMLONG(start);   // nothing to match: the start row does
        // Most rows differ from the wanted value in the lead column's first byte: that one
        // byte turns them away before any whole comparison.
        const int leadByte = elbFold(search->texts[lead][0]);
        // With flags for the second and third columns lead is 1: the quick test reads the second
        // text and the full comparison starts there, since no earlier column is flagged. For
        // column 0 elbFirstText finds the text without loading its pointer from the row.
        for (LONG row = start; row <= data.rowCount; ++row) {
            const PSZ* texts = data.rows[row - 1];
            const char* leadText = lead == 0 ? elbFirstText(texts, data.columnCount) : texts[lead];
            if (elbFold(leadText[0]) != leadByte)
                continue;
            bool matches = true;
            for (LONG c = lead; matches && c < data.columnCount; ++c)
                matches = !flags[c] || elbCompareText(texts[c], search->texts[c]) == 0;
            if (matches)
                return MRFROMLONG(row);
        }
        return 0;
    }

    // Same drawing steps as elbMoveSelection, but the owner is not notified and the row is drawn
    // even if it was selected already. Row 0 clears the selection: the pane draws nothing for a
    // number that is not a row.
    MRESULT elbSelectRowMessage(ELBDATA& data, LONG row)
    {
        HPS hps = WinGetPS(data.rowPane);
        WinSendMsg(data.rowPane, ELBCM_DRAWUNSELECTED, MPFROMLONG(data.selectedRow), MPFROMLONG(hps));
        data.selectedRow = row;
        WinSendMsg(data.rowPane, ELBCM_DRAWSELECTED, MPFROMLONG(row), MPFROMLONG(hps));
        WinReleasePS(hps);
        return 0;
    }

    // Draws the frame in the lines the children leave free: a light edge at the top and left, and
    // a dark and a light line between title and rows. The coordinates repeat the arithmetic of
    // elbCreate.
    MRESULT elbPaint(HWND hwnd, const ELBDATA& data)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        RECTL rect {};
        WinQueryWindowRect(hwnd, &rect);
        const LONG w0 = rect.xRight - rect.xLeft, h0 = rect.yTop - rect.yBottom;
        const LONG cxv = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        const LONG cyh = WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
        const LONG h = elbRowHeight(data);
        ctl::ctlLine(hps, 0, h0 - 1, w0 - cxv, h0 - 1, CLR_WHITE);
        ctl::ctlLine(hps, 0, h0, 0, cyh + 1, CLR_WHITE);
        ctl::ctlLine(hps, 1, h0 - h - 2, w0 - cxv, h0 - h - 2, CLR_DARKGRAY);
        ctl::ctlLine(hps, 1, h0 - h - 3, w0 - cxv, h0 - h - 3, CLR_WHITE);
        WinEndPaint(hps);
        return 0;
    }

    // Turns a scroll command into a pixel step, limits the target to 0 through the maximum, and
    // moves the pane contents by the difference. The step is 64-bit, so adding it to the position
    // cannot overflow before the limit is applied.
    MRESULT elbScroll(ELBDATA& data, bool vertical, USHORT command, USHORT slider)
    {
        const RECTL pane = elbPaneRect(data);
        // A reference into the record: the assignment further down is what stores the new
        // position.
        LONG& position = vertical ? data.verticalPosition : data.horizontalPosition;
        const LONG maximum = vertical ? data.verticalMaximum : data.horizontalMaximum;
        const LONG line = vertical ? elbRowHeight(data) : data.averageCharWidth;
        const LONG page = vertical ? pane.yTop - pane.yBottom : pane.xRight - pane.xLeft;
        int64_t step = 0;
        switch (command) {
        case SB_LINEUP: step = -line; break;
        case SB_LINEDOWN: step = line; break;
        case SB_PAGEUP: step = -page; break;
        case SB_PAGEDOWN: step = page; break;
        case SB_SLIDERTRACK: {
            step = int64_t(elbFromBar(slider, maximum)) - position;
            const LONG threshold = vertical ? elbRowHeight(data) : 3 * data.averageCharWidth;
            // Dragging moves the rows once the thumb is a full row away, or three characters
            // sideways. With rows of 20 at position 100, slider 112 does nothing and 120 scrolls.
            // The two ends are exempt, since a remainder smaller than the threshold could
            // otherwise never be reached.
            const bool atEnd = slider == 0 || LONG(slider) == elbBarLast(maximum);
            if (!atEnd && (step < 0 ? -step : step) < threshold)
                step = 0;
            break;
        }
        default: break;
        }
        const LONG target = LONG(std::clamp<int64_t>(position + step, 0, std::max<LONG>(maximum, 0)));
        const LONG s = target - position;
        if (s == 0)
            return 0;
        // Stored before the panes scroll, because the painting of the uncovered strip places rows
        // by this position.
        position = target;
        if (vertical) {
            // Window coordinates grow upwards, so a positive distance moves the rows up and shows
            // later ones. Sideways the sign is reversed, and the titles move along to stay above
            // their columns.
            WinScrollWindow(data.rowPane, 0, s, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
        } else {
            WinScrollWindow(data.titlePane, -s, 0, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
            WinScrollWindow(data.rowPane, -s, 0, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
        }
        HWND bar = vertical ? data.verticalScrollBar : data.horizontalScrollBar;
        WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(elbToBar(position, maximum)), MPVOID);
        return 0;
    }

    bool elbHandlesKey(USHORT key)
    {
        switch (key) {
        case VK_NEWLINE:
        case VK_UP:
        case VK_DOWN:
        case VK_PAGEUP:
        case VK_PAGEDOWN:
        case VK_LEFT:
        case VK_RIGHT: return true;
        }
        return false;
    }

    // Packs the command into the high half and a slider of 0 into the low half, as the window
    // procedure unpacks them.
    void elbScrollSelf(HWND hwnd, ULONG msg, USHORT command)
    {
        WinSendMsg(hwnd, msg, MPVOID, MPFROM2SHORT(0, command));
    }

    MRESULT elbChar(HWND hwnd, ELBDATA& data, MPARAM mp1, MPARAM mp2)
    {
        const USHORT key = SHORT2FROMMP(mp2);
        // Keys the list box does not handle pass untouched, down and up, so that the dialog
        // manager sees the key-downs of Tab, Backtab and Esc.
        if (!elbHandlesKey(key))
            return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
        // A press acts once, at its release; a held key on every repeat as well.
        if (SHORT1FROMMP(mp1) & KC_KEYUP) {
            data.keyDownSeen = 0;
        } else if (!data.keyDownSeen) {
            data.keyDownSeen = 1;
            return 0;
        }
        // Taken before the selection moves. The checks after a move read data.selectedRow again
        // and compare the new row with the rows then in view, so the list scrolls one line when
        // the selection leaves the fully visible ones.
        const VisibleRows visible = elbVisibleRows(data);
        const LONG selected = data.selectedRow;
        switch (key) {
        case VK_NEWLINE: WinSendMsg(hwnd, ELBM_NOTIFYENTER, MPVOID, MPVOID); break;
        // With nothing selected the selection stays at 0, which is below any first row, so the key
        // just scrolls up.
        case VK_UP:
            if (selected > 1)
                elbMoveSelection(data, selected - 1);
            if (data.selectedRow < visible.firstFull)
                elbScrollSelf(hwnd, WM_VSCROLL, SB_LINEUP);
            break;
        case VK_DOWN:
            if (selected < data.rowCount)
                elbMoveSelection(data, selected + 1);
            if (data.selectedRow > visible.lastFull)
                elbScrollSelf(hwnd, WM_VSCROLL, SB_LINEDOWN);
            break;
        case VK_PAGEUP:
            if (data.rowCount > 0)
                elbMoveSelection(data, std::max<LONG>(1, selected + visible.first - visible.last));
            elbScrollSelf(hwnd, WM_VSCROLL, SB_PAGEUP);
            break;
        case VK_PAGEDOWN:
            if (data.rowCount > 0)
                elbMoveSelection(
                    data, std::min<LONG>(data.rowCount, selected + visible.last - visible.first));
            elbScrollSelf(hwnd, WM_VSCROLL, SB_PAGEDOWN);
            break;
        case VK_LEFT: elbScrollSelf(hwnd, WM_HSCROLL, SB_LINELEFT); break;
        case VK_RIGHT: elbScrollSelf(hwnd, WM_HSCROLL, SB_LINERIGHT); break;
        }
        return 0;
    }

}

ELBDATA* elbData(HWND listBox) { return static_cast<ELBDATA*>(WinQueryWindowPtr(listBox, 0)); }

// Works for direct children of the list box, which both panes are.
ELBDATA* elbDataOfPane(HWND pane) { return elbData(WinQueryWindow(pane, QW_PARENT)); }

// Four pixels more than the font's line: the text is drawn 3 below the row's top and 1 above its
// bottom. The minimum of 1 keeps the divisions by this height valid.
LONG elbRowHeight(const ELBDATA& data) { return std::max<LONG>(1, data.maxBaselineExt + 4); }

RECTL elbPaneRect(const ELBDATA& data)
{
    RECTL rect {};
    WinQueryWindowRect(data.rowPane, &rect);
    return rect;
}

// Row r covers the content from (r - 1) * h to r * h, and the pane shows v to v + its height. With
// h 20, v 30 and a pane of 100, rows 2 to 7 are in view and 3 to 6 fully. A row that merely
// touches the pane's edge counts as in view: at v 20, first is 1.
VisibleRows elbVisibleRows(const ELBDATA& data)
{
    const int64_t h = elbRowHeight(data);
    const int64_t v = data.verticalPosition;
    const RECTL pane = elbPaneRect(data);
    const int64_t bottom = int64_t(pane.yTop - pane.yBottom) + v;   // pane height + vertical position
    const LONG count = data.rowCount;
    VisibleRows rows {};
    auto ceilDiv = [](int64_t a, int64_t b) { return a <= 0 ? -((-a) / b) : (a + b - 1) / b; };
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // An empty list skips the clamp, whose bounds 1 and 0 would be reversed. It gets first 1 and
    // last 0, so a loop over the visible rows does not run.
    rows.first = count <= 1 ? 1 : LONG(std::clamp<int64_t>(ceilDiv(v, h), 1, count));
    rows.firstFull = count <= 1 ? 1 : LONG(std::clamp<int64_t>(ceilDiv(v, h) + 1, 1, count));
    rows.last = LONG(std::clamp<int64_t>(floorDiv(bottom, h) + 1, 0, count));
    rows.lastFull = LONG(std::clamp<int64_t>(floorDiv(bottom, h), 0, count));
    if (bottom < 0)
        rows.last = 0;
    return rows;
}

// The first text starts 2 pixels in and each column advances by its width + 9: with widths 50 and
// 30, unscrolled, the columns start at 2 and 61. Scrolled far right the result is negative.
LONG elbColumnLeft(const ELBDATA& data, LONG column)
{
    int64_t left = 2 - int64_t(data.horizontalPosition);
    for (LONG c = 0; c < column; ++c)
        left += data.columnWidths[c] + 9;
    return LONG(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

void elbMoveSelection(ELBDATA& data, LONG row)
{
    if (row == data.selectedRow)
        return;
    // The old row is drawn plain before the record changes and the new one highlighted after it.
    // The owner is told last, when the space is released and a query for the selection already
    // gives the new row.
    HPS hps = WinGetPS(data.rowPane);
    WinSendMsg(data.rowPane, ELBCM_DRAWUNSELECTED, MPFROMLONG(data.selectedRow), MPFROMLONG(hps));
    data.selectedRow = row;
    WinSendMsg(data.rowPane, ELBCM_DRAWSELECTED, MPFROMLONG(row), MPFROMLONG(hps));
    WinReleasePS(hps);
    WinSendMsg(data.listBox, ELBM_NOTIFYSELECT, MPVOID, MPVOID);
}

}

using namespace elb;

// Must run before a list box is created, since elbCreate makes its panes from these class names.
// Only the list box class reserves window words; the panes use its record.
BOOL APIENTRY ExtListBoxRegister(HAB hab)
{
    WinRegisterClass(hab, "ELBClass", ExtListBoxWndProc, 0, ELB_WINDOW_WORDS);
    WinRegisterClass(hab, "ELBClient", ExtListBoxClientWndProc, 0, 0);
    return WinRegisterClass(hab, "ELBTitle", ExtListBoxColTitleWndProc, 0, 0);
}

MRESULT EXPENTRY ExtListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Handled before the record is looked up, because this message is what creates it.
    if (msg == WM_CREATE)
        return elbCreate(hwnd, static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2)));
    ELBDATA* data = elbData(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Meaningful for the row messages alone; for the others the first parameter holds something
    // else and row goes unused.
    const LONG row = LONG(LONGFROMMP(mp1));
    switch (msg) {
    case WM_DESTROY: return elbDestroy(hwnd);
    case WM_PAINT: return elbPaint(hwnd, *data);
    case WM_CHAR: return elbChar(hwnd, *data, mp1, mp2);
    case WM_HSCROLL: return elbScroll(*data, false, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
    case WM_VSCROLL: return elbScroll(*data, true, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
    case ELBM_UPDATEFONTMETRICS: return elbUpdateFontMetrics(*data);
    case ELBM_ADDCOLUMN: return elbAddColumnMessage(hwnd, *data, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
    case ELBM_UPDATESCROLLBARS: return elbUpdateScrollBarsMessage(*data);
    case ELBM_NOTIFYSELECT: return elbNotify(hwnd, ELBN_SELECT);
    case ELBM_NOTIFYENTER: return elbNotify(hwnd, ELBN_ENTER);
    case ELBM_DELETEALL: return elbDeleteAllMessage(hwnd, *data);
    case ELBM_DELETEROW: return elbDeleteRowMessage(hwnd, *data, row);
    case ELBM_INSERTROW:
        return elbInsertRowMessage(hwnd, *data, row, static_cast<const PCSZ*>(PVOIDFROMMP(mp2)));
    case ELBM_QUERYROWCOUNT: return MRFROMLONG(data->rowCount);
    case ELBM_QUERYROW: return elbQueryRowMessage(*data, row, static_cast<PSZ*>(PVOIDFROMMP(mp2)));
    case ELBM_SEARCHROW:
        return elbSearchRowMessage(*data, row, static_cast<const ELBSEARCH*>(PVOIDFROMMP(mp2)));
    case ELBM_QUERYSELECTION: return MRFROMLONG(data->selectedRow);
    case ELBM_SELECTROW: return elbSelectRowMessage(*data, row);
    case ELBM_SETROW: return elbSetRowMessage(hwnd, *data, row, static_cast<const PCSZ*>(PVOIDFROMMP(mp2)));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
