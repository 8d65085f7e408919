// ListBox.cpp: WC_LISTBOX, a single-selection list of text items with a vertical and, with
// LS_HORZSCROLL, a horizontal scroll bar of its own. Items live in one array; painting,
// insertion at the end and scrolling touch only the visible rows, so lists of a hundred
// thousand items stay fast. Scroll bar ranges are 16-bit, so long lists are scaled onto them.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace controls {

namespace {

    constexpr USHORT LB_VSCROLL_ID = 0x8006;
    constexpr USHORT LB_HSCROLL_ID = 0x8007;
    constexpr ULONG LB_DRAG_TIMER = 1;
    // During a drag outside the items the timer moves the selection by one item per tick, which is
    // about sixteen items a second.
    constexpr ULONG LB_DRAG_MS = 60;
    constexpr LONG LB_TEXT_INDENT = 2;
    // The largest position a SHORT can carry. Larger scroll values are scaled to it by lbToBar and
    // back by lbFromBar.
    constexpr LONG LB_SCROLL_RANGE = 32767;

    struct Item {
        std::string text;
        ULONG handle = 0;
        // Text width in pixels, left at 0 without LS_HORZSCROLL because lbMeasure then skips the
        // measuring.
        LONG width = 0;
    };

    // State of one list window, owned by its window words from lbCreate to lbDestroy. Both
    // selected and cursor must be -1 or a valid index, so code that adds or removes items has to
    // shift them. After such a change lbUpdateScrollBars brings top and xOffset back into range.
    struct ListBox {
        std::vector<Item> items;
        LONG top = 0;         // first visible item
        LONG selected = -1;   // the selected item, or -1
        LONG cursor = -1;     // the item the keyboard works on, or -1
        LONG xOffset = 0;     // pixels scrolled to the right
        LONG widest = 0;      // widest item text (with LS_HORZSCROLL only)
        // The font values here are placeholders until lbMeasureFont runs in lbCreate. Row counts
        // and hit tests divide by itemHeight, so it must stay above zero.
        LONG itemHeight = 12;
        LONG descender = 2;
        LONG aveWidth = 6;
        HWND vscroll = NULLHANDLE;
        // Stays NULLHANDLE without LS_HORZSCROLL, and the scrolling code tests it to skip
        // horizontal work.
        HWND hscroll = NULLHANDLE;
        bool tracking = false;
        // Last pointer position of a drag in window coordinates. It is kept even outside the
        // items, because lbTimer reads it to choose the direction of the walk.
        POINTL pointer {};
    };

    ListBox* lbData(HWND hwnd) { return static_cast<ListBox*>(WinQueryWindowPtr(hwnd, 0)); }

    // An index from mp: 32 bits, or one of the LIT_* values sent as 16 bits.
    LONG lbIndex(MPARAM mp)
    {
        ULONG value = LONGFROMMP(mp);
        // A 16-bit 0xfffe is widened with its sign to -2, the same value that a full 0xfffffffe
        // gives through the plain cast below. Callers can therefore compare with the LIT_*
        // constants whichever way the value was packed.
        if (value >= 0xfffdu && value <= 0xffffu)
            return static_cast<SHORT>(value);
        return static_cast<LONG>(value);
    }

    bool lbHasHorzScroll(HWND hwnd) { return (lookStyle(hwnd) & LS_HORZSCROLL) != 0; }

    RECTL lbInner(HWND hwnd)
    {
        RECTL r = lookWindowRect(hwnd);
        return { r.xLeft + 2, r.yBottom + 2, r.xRight - 2, r.yTop - 2 };
    }

    // The part of the window that shows items: inside the border, beside the scroll bars.
    RECTL lbItemArea(HWND hwnd)
    {
        // This must agree with the places lbLayout gives the scroll bars. Painting, hit testing
        // and row counts are all worked out from this rectangle.
        RECTL r = lbInner(hwnd);
        r.xRight -= WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        if (lbHasHorzScroll(hwnd))
            r.yBottom += WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
        // In a window smaller than its scroll bars the edges would cross. Clamping makes the area
        // empty instead of inverted.
        r.xRight = std::max(r.xRight, r.xLeft);
        r.yBottom = std::min(r.yBottom, r.yTop);
        return r;
    }

    // Counts whole rows: an area 100 high with rows of 12 gives 8, and the 4 pixels left over show
    // part of a ninth. Painting and invalidation add 1 for that partial row. The result is at
    // least 1, so paging and scrolling work with a usable count even in a tiny window.
    LONG lbVisibleRows(HWND hwnd, const ListBox& lb)
    {
        RECTL area = lbItemArea(hwnd);
        return std::max<LONG>(1, (area.yTop - area.yBottom) / lb.itemHeight);
    }

    LONG lbCount(const ListBox& lb) { return static_cast<LONG>(lb.items.size()); }

    // The last top index that still fills the window: 100 items with 8 visible rows give 92. A
    // list shorter than the window gives 0.
    LONG lbMaxTop(HWND hwnd, const ListBox& lb)
    {
        return std::max<LONG>(0, lbCount(lb) - lbVisibleRows(hwnd, lb));
    }

    LONG lbMaxXOffset(HWND hwnd, const ListBox& lb)
    {
        RECTL area = lbItemArea(hwnd);
        // The indent counts on both sides of the text. A widest item of 300 in an area of 200
        // gives 300 + 4 - 200 = 104.
        return std::max<LONG>(0, lb.widest + 2 * LB_TEXT_INDENT - (area.xRight - area.xLeft));
    }

    // A value in [0, maximum] as a position of a 16-bit scroll bar range [0, min(maximum, 32767)].
    SHORT lbToBar(LONG value, LONG maximum)
    {
        if (maximum <= LB_SCROLL_RANGE)
            return static_cast<SHORT>(value);
        // With a maximum of 100000 the value 50000 becomes position 16383. The product is taken in
        // 64 bits because 100000 * 32767 no longer fits in 32.
        return static_cast<SHORT>(static_cast<int64_t>(value) * LB_SCROLL_RANGE / maximum);
    }

    // Inverse of lbToBar, with both divisions rounding down. For a maximum of 100000, position
    // 16383 comes back as 49998 rather than 50000, while the end position 32767 gives exactly
    // 100000, so the last page can be reached.
    LONG lbFromBar(SHORT position, LONG maximum)
    {
        if (maximum <= LB_SCROLL_RANGE)
            return position;
        return static_cast<LONG>(static_cast<int64_t>(position) * maximum / LB_SCROLL_RANGE);
    }

    void lbSetThumb(HWND bar, LONG visible, LONG total)
    {
        // The message carries 16-bit values, so both numbers are halved together to keep their
        // ratio: 20 of 100000 is sent as 10 of 50000. The visible part is held at 1 or more.
        while (total > 0xffff) {
            visible = std::max<LONG>(1, visible / 2);
            total /= 2;
        }
        WinSendMsg(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(visible, total), MPVOID);
    }

    // To be called after a change to the item count, the widest text, the font or the window size.
    // It first clamps top and xOffset to the new limits, then sends position, range and thumb size
    // to the bars. It does not repaint the items; that is left to the caller.
    void lbUpdateScrollBars(HWND hwnd, ListBox& lb)
    {
        LONG maxTop = lbMaxTop(hwnd, lb);
        lb.top = std::clamp<LONG>(lb.top, 0, maxTop);
        WinSendMsg(lb.vscroll, SBM_SETSCROLLBAR, MPFROMSHORT(lbToBar(lb.top, maxTop)),
            MPFROM2SHORT(0, lbToBar(maxTop, maxTop)));
        lbSetThumb(lb.vscroll, lbVisibleRows(hwnd, lb), lbCount(lb));
        if (!lb.hscroll)
            return;
        LONG maxX = lbMaxXOffset(hwnd, lb);
        lb.xOffset = std::clamp<LONG>(lb.xOffset, 0, maxX);
        RECTL area = lbItemArea(hwnd);
        WinSendMsg(lb.hscroll, SBM_SETSCROLLBAR, MPFROMSHORT(lbToBar(lb.xOffset, maxX)),
            MPFROM2SHORT(0, lbToBar(maxX, maxX)));
        lbSetThumb(lb.hscroll, area.xRight - area.xLeft, lb.widest + 2 * LB_TEXT_INDENT);
    }

    void lbInvalidateItems(HWND hwnd)
    {
        RECTL area = lbItemArea(hwnd);
        WinInvalidateRect(hwnd, &area, FALSE);
    }

    // The rectangle of item index, whether or not it is in view.
    RECTL lbItemRect(HWND hwnd, const ListBox& lb, LONG index)
    {
        RECTL area = lbItemArea(hwnd);
        // Window coordinates grow upwards, so later items have smaller y values. With yTop 98, top
        // 10 and rows of 12, item 12 spans from 62 to 74.
        LONG rowTop = area.yTop - (index - lb.top) * lb.itemHeight;
        return { area.xLeft, rowTop - lb.itemHeight, area.xRight, rowTop };
    }

    void lbInvalidateItem(HWND hwnd, const ListBox& lb, LONG index)
    {
        // An index of -1 is below top and returns here, so callers can pass selected or cursor
        // without testing for none. The extra row covers the partly visible one at the bottom.
        if (index < lb.top || index >= lb.top + lbVisibleRows(hwnd, lb) + 1)
            return;
        RECTL area = lbItemArea(hwnd);
        RECTL r = lbItemRect(hwnd, lb, index);
        RECTL clipped {};
        // The partial bottom row reaches past the item area, so the rectangle is cut to keep the
        // border and the horizontal bar out of the repaint.
        if (WinIntersectRect(NULLHANDLE, &clipped, &r, &area))
            WinInvalidateRect(hwnd, &clipped, FALSE);
    }

    // The vertical bar stands at the right and ends above the horizontal one, which in turn stops
    // short of it. This leaves a corner square that lbPaint fills. The bars' ranges are refreshed
    // last because a new size changes how many rows fit.
    void lbLayout(HWND hwnd, ListBox& lb)
    {
        RECTL inner = lbInner(hwnd);
        LONG cxv = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        LONG cyh = lb.hscroll ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0;
        WinSetWindowPos(lb.vscroll, HWND_TOP, inner.xRight - cxv, inner.yBottom + cyh, cxv,
            std::max<LONG>(0, inner.yTop - inner.yBottom - cyh), SWP_MOVE | SWP_SIZE);
        if (lb.hscroll)
            WinSetWindowPos(lb.hscroll, HWND_TOP, inner.xLeft, inner.yBottom,
                std::max<LONG>(0, inner.xRight - inner.xLeft - cxv), cyh, SWP_MOVE | SWP_SIZE);
        lbUpdateScrollBars(hwnd, lb);
    }

    void lbMeasureFont(HWND hwnd, ListBox& lb)
    {
        HPS hps = WinGetPS(hwnd);
        FontBox font = lookFontBox(hps);
        // Held at 1 or more because the height is a divisor in lbVisibleRows and lbItemAt. The
        // average width gets the same floor so that a step to the left or right moves by at least
        // one pixel.
        lb.itemHeight = std::max<LONG>(1, font.height);
        lb.descender = font.descender;
        lb.aveWidth = std::max<LONG>(1, font.aveWidth);
        // Stored widths belong to the old font, so they are measured again, in one presentation
        // space for the whole list.
        if (lbHasHorzScroll(hwnd)) {
            lb.widest = 0;
            for (Item& item : lb.items) {
                item.width = lookTextWidth(hps, item.text);
                lb.widest = std::max(lb.widest, item.width);
            }
        }
        WinReleasePS(hps);
    }

    // Without a horizontal bar the width has no use, and returning 0 early spares an insertion the
    // cost of getting a presentation space.
    LONG lbMeasure(HWND hwnd, std::string_view text)
    {
        if (!lbHasHorzScroll(hwnd))
            return 0;
        HPS hps = WinGetPS(hwnd);
        LONG width = lookTextWidth(hps, text);
        WinReleasePS(hps);
        return width;
    }

    void lbRecomputeWidest(ListBox& lb)
    {
        lb.widest = 0;
        for (const Item& item : lb.items)
            lb.widest = std::max(lb.widest, item.width);
    }

    // Orders by bytes without regard to case, and puts the shorter text first when one is the
    // start of the other: "Ab" comes before "abc". Returns a negative, zero or positive number.
    int lbCompare(std::string_view a, std::string_view b)
    {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            // The cast matters because tolower is undefined for negative values other than EOF,
            // which a signed char above 127 would give.
            int ca = std::tolower(static_cast<unsigned char>(a[i]));
            int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca - cb;
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }

    // What lbDrawItem needs to know about one row. The text is a view into the item's own string,
    // so an ItemLook must not outlive a change to the list.
    struct ItemLook {
        std::string_view text;
        bool selected = false;
        bool cursor = false;   // the keyboard cursor, drawn while the list has the focus
        LONG xOffset = 0;
        LONG descender = 0;
        bool enabled = true;
    };

    void lbDrawItem(HPS hps, const RECTL& row, const RECTL& clip, const ItemLook& look)
    {
        RECTL visible {};
        // Rows reaching past the item area are cut to it, and a row wholly outside draws nothing.
        // The casts are there because the PM call takes non-const pointers that it just reads.
        if (!WinIntersectRect(NULLHANDLE, &visible, const_cast<RECTL*>(&row), const_cast<RECTL*>(&clip)))
            return;
        LONG back = look.selected ? LOOK_HILITE : LOOK_FIELD;
        LONG fore = look.selected ? LOOK_HILITETEXT : (look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT);
        lookFill(hps, visible, back);
        // Scrolling right moves the text left by xOffset, while the background and focus frame
        // stay with the row. The descender lifts the baseline off the row's bottom edge.
        lookDrawMnemonic(hps, { std::string(look.text), -1 }, row.xLeft + LB_TEXT_INDENT - look.xOffset,
            row.yBottom + look.descender, visible, fore);
        if (look.cursor)
            lookDrawFocus(hps, row);
    }

    MRESULT lbPaint(HWND hwnd)
    {
        ListBox* lb = lbData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        RECTL window = lookWindowRect(hwnd);
        lookDrawEdge2(hps, window, Edge::Sunken);
        RECTL area = lbItemArea(hwnd);
        // Filling the whole area first gives the space below the last item its background too.
        lookFill(hps, area, LOOK_FIELD);
        if (lb->hscroll) {
            RECTL inner = lbInner(hwnd);
            // The square between the ends of the two scroll bars is covered by neither of them, so
            // it is filled here.
            RECTL corner { area.xRight, inner.yBottom, inner.xRight, area.yBottom };
            lookFill(hps, corner, LOOK_FACE);
        }
        bool focused = lookHasFocus(hwnd);
        bool enabled = WinIsWindowEnabled(hwnd);
        // One row more than fits is drawn for the partial row at the bottom. The item count limits
        // the loop when the list ends sooner.
        LONG last = std::min(lbCount(*lb), lb->top + lbVisibleRows(hwnd, *lb) + 1);
        for (LONG i = lb->top; i < last; ++i) {
            ItemLook look { lb->items[i].text, i == lb->selected, focused && i == lb->cursor, lb->xOffset,
                lb->descender, enabled };
            lbDrawItem(hps, lbItemRect(hwnd, *lb, i), area, look);
        }
        WinEndPaint(hps);
        return 0;
    }

    // Clamps the request, so callers may pass top - 1 or top + rows unchecked. An unchanged top
    // costs no repaint. The owner is not told here; LN_SCROLL comes from the scroll bar handlers.
    void lbSetTop(HWND hwnd, ListBox& lb, LONG top)
    {
        top = std::clamp<LONG>(top, 0, lbMaxTop(hwnd, lb));
        if (top == lb.top)
            return;
        lb.top = top;
        lbInvalidateItems(hwnd);
        LONG maxTop = lbMaxTop(hwnd, lb);
        WinSendMsg(lb.vscroll, SBM_SETPOS, MPFROMSHORT(lbToBar(top, maxTop)), MPVOID);
    }

    void lbSetXOffset(HWND hwnd, ListBox& lb, LONG offset)
    {
        if (!lb.hscroll)
            return;
        LONG maxX = lbMaxXOffset(hwnd, lb);
        offset = std::clamp<LONG>(offset, 0, maxX);
        if (offset == lb.xOffset)
            return;
        lb.xOffset = offset;
        lbInvalidateItems(hwnd);
        WinSendMsg(lb.hscroll, SBM_SETPOS, MPFROMSHORT(lbToBar(offset, maxX)), MPVOID);
    }

    // Scrolls by the least amount that shows the item whole. With top 10 and 8 rows, item 20 gives
    // a top of 13, which makes it the last full row, and item 5 simply becomes the top.
    void lbScrollIntoView(HWND hwnd, ListBox& lb, LONG index)
    {
        LONG rows = lbVisibleRows(hwnd, lb);
        if (index < lb.top)
            lbSetTop(hwnd, lb, index);
        else if (index >= lb.top + rows)
            lbSetTop(hwnd, lb, index - rows + 1);
    }

    // Moves the selection (and the cursor) to index; notifies the owner when it changed.
    void lbSelect(HWND hwnd, ListBox& lb, LONG index)
    {
        // Callers rely on this test: on an empty list the key handling computes 0 or -1, and both
        // end here without effect.
        if (index < 0 || index >= lbCount(lb))
            return;
        LONG oldCursor = lb.cursor;
        lb.cursor = index;
        lbInvalidateItem(hwnd, lb, oldCursor);
        lbScrollIntoView(hwnd, lb, index);
        // The selection is unchanged, but the cursor may have come back to this item, so its focus
        // frame needs drawing. The owner hears nothing.
        if (index == lb.selected) {
            lbInvalidateItem(hwnd, lb, index);
            return;
        }
        lbInvalidateItem(hwnd, lb, lb.selected);
        lb.selected = index;
        lbInvalidateItem(hwnd, lb, index);
        // Sent last, when cursor, selection and scroll position agree, so an owner that asks for
        // the selection in its handler gets the new index. Callers do not touch the list's data
        // after this call.
        lookNotify(hwnd, LN_SELECT, MPFROMHWND(hwnd));
    }

    MRESULT lbCreate(HWND hwnd)
    {
        auto* lb = new (std::nothrow) ListBox;
        // TRUE as the answer to WM_CREATE tells PM to give up creating the window.
        if (!lb)
            return MRFROMLONG(TRUE);
        WinSetWindowPtr(hwnd, 0, lb);
        // The font comes before the layout, because lbLayout works out the scroll ranges from the
        // row height.
        lbMeasureFont(hwnd, *lb);
        lb->vscroll = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd,
            HWND_TOP, LB_VSCROLL_ID, nullptr, nullptr);
        if (lbHasHorzScroll(hwnd))
            lb->hscroll = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd,
                HWND_TOP, LB_HSCROLL_ID, nullptr, nullptr);
        lbLayout(hwnd, *lb);
        return 0;
    }

    MRESULT lbDestroy(HWND hwnd)
    {
        delete lbData(hwnd);
        // Clearing the pointer sends later messages to the default procedure through the test at
        // the top of ListBoxWndProc.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    // Adds an item at a given index, at the end, or at its sorted place, and returns the index it
    // got. A null text is stored as an empty one.
    MRESULT lbInsertItem(HWND hwnd, LONG where, PCSZ text)
    {
        ListBox* lb = lbData(hwnd);
        Item item;
        item.text = text ? text : "";
        item.width = lbMeasure(hwnd, item.text);
        LONG count = lbCount(*lb);
        LONG index;
        if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
            bool ascending = where == LIT_SORTASCENDING;
            // The binary search expects the list to be sorted already in the same direction.
            // upper_bound places an equal text after those present, so duplicates keep the order
            // in which they were inserted.
            auto at = std::upper_bound(lb->items.begin(), lb->items.end(), item.text,
                [ascending](const std::string& value, const Item& element) {
                    int order = lbCompare(value, element.text);
                    return ascending ? order < 0 : order > 0;
                });
            // LIT_END is negative, so it lands here, and an index beyond the end is likewise
            // treated as an append.
            index = static_cast<LONG>(at - lb->items.begin());
        } else if (where < 0 || where > count) {
            index = count;
        } else {
            index = where;
        }
        lb->items.insert(lb->items.begin() + index, std::move(item));
        // Items from index on have moved down by one, and the selection and cursor follow theirs.
        // A value of -1 is left alone, as index is 0 or more.
        if (lb->selected >= index)
            ++lb->selected;
        if (lb->cursor >= index)
            ++lb->cursor;
        bool widened = lb->items[index].width > lb->widest;
        lb->widest = std::max(lb->widest, lb->items[index].width);
        lbUpdateScrollBars(hwnd, *lb);
        // An insertion below the visible rows changes nothing on screen and skips the repaint,
        // which keeps filling a long list cheap. A wider text repaints as well.
        if (widened || index < lb->top + lbVisibleRows(hwnd, *lb) + 1)
            lbInvalidateItems(hwnd);
        return MRFROMLONG(index);
    }

    // Returns the number of items left, which for an invalid index is the unchanged count.
    // Deleting the selected item clears the selection without an LN_SELECT.
    MRESULT lbDeleteItem(HWND hwnd, LONG index)
    {
        ListBox* lb = lbData(hwnd);
        if (index < 0 || index >= lbCount(*lb))
            return MRFROMLONG(lbCount(*lb));
        // Read before the item is erased. The widest value can shrink only when an item of that
        // width goes, and then the list has to be scanned again.
        bool wasWidest = lb->items[index].width >= lb->widest;
        lb->items.erase(lb->items.begin() + index);
        if (lb->selected == index)
            lb->selected = -1;
        else if (lb->selected > index)
            --lb->selected;
        // A cursor on the deleted item stays at the same index and so moves to the following item.
        // If that was the last item it steps back by one, reaching -1 when the list becomes empty.
        if (lb->cursor >= lbCount(*lb) || lb->cursor > index)
            --lb->cursor;
        // Deleting above the view shifts top as well, so the same items stay on screen.
        if (lb->top > index)
            --lb->top;
        if (wasWidest)
            lbRecomputeWidest(*lb);
        lbUpdateScrollBars(hwnd, *lb);
        lbInvalidateItems(hwnd);
        return MRFROMLONG(lbCount(*lb));
    }

    MRESULT lbDeleteAll(HWND hwnd)
    {
        ListBox* lb = lbData(hwnd);
        lb->items.clear();
        lb->items.shrink_to_fit();
        lb->top = 0;
        // Clearing the whole list drops the selection silently; the owner gets no LN_SELECT.
        lb->selected = lb->cursor = -1;
        lb->xOffset = lb->widest = 0;
        lbUpdateScrollBars(hwnd, *lb);
        lbInvalidateItems(hwnd);
        return MRFROMLONG(TRUE);
    }

    MRESULT lbSetTopIndex(HWND hwnd, LONG index)
    {
        ListBox* lb = lbData(hwnd);
        if (index < 0)
            return MRFROMLONG(FALSE);
        // An index past the last full page is clamped to it and still answered with TRUE.
        lbSetTop(hwnd, *lb, index);
        return MRFROMLONG(TRUE);
    }

    // Clears the selection for LIT_NONE or when select is false, and otherwise selects index.
    // Clearing an item that is not selected succeeds without effect, and the cursor stays where it
    // was. Changes made through this message are reported to the owner just like those made by the
    // user.
    MRESULT lbSelectItem(HWND hwnd, LONG index, bool select)
    {
        ListBox* lb = lbData(hwnd);
        if (index == LIT_NONE || !select) {
            if (lb->selected < 0 || (index != LIT_NONE && index != lb->selected))
                return MRFROMLONG(TRUE);
            lbInvalidateItem(hwnd, *lb, lb->selected);
            lb->selected = -1;
            lookNotify(hwnd, LN_SELECT, MPFROMHWND(hwnd));
            return MRFROMLONG(TRUE);
        }
        if (index < 0 || index >= lbCount(*lb))
            return MRFROMLONG(FALSE);
        lbSelect(hwnd, *lb, index);
        return MRFROMLONG(TRUE);
    }

    MRESULT lbQuerySelection(HWND hwnd, LONG start)
    {
        ListBox* lb = lbData(hwnd);
        // The start index lets a caller loop over selected items. With item 5 selected, LIT_FIRST
        // or 4 answers 5, and 5 answers LIT_NONE, which ends the loop.
        if (lb->selected < 0 || (start != LIT_FIRST && lb->selected <= start))
            return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
        return MRFROMLONG(lb->selected);
    }

    MRESULT lbSetItemText(HWND hwnd, LONG index, PCSZ text)
    {
        ListBox* lb = lbData(hwnd);
        if (index < 0 || index >= lbCount(*lb))
            return MRFROMLONG(FALSE);
        Item& item = lb->items[index];
        bool wasWidest = item.width >= lb->widest;
        item.text = text ? text : "";
        item.width = lbMeasure(hwnd, item.text);
        // If the widest item was replaced its text may have become shorter, so the maximum is
        // found anew. The line after covers the other case, a text that has grown beyond the
        // maximum.
        if (wasWidest)
            lbRecomputeWidest(*lb);
        lb->widest = std::max(lb->widest, item.width);
        lbUpdateScrollBars(hwnd, *lb);
        lbInvalidateItem(hwnd, *lb, index);
        return MRFROMLONG(TRUE);
    }

    MRESULT lbQueryItemTextLength(HWND hwnd, LONG index)
    {
        ListBox* lb = lbData(hwnd);
        if (index < 0 || index >= lbCount(*lb))
            return MRFROMLONG(static_cast<ULONG>(LIT_ERROR));
        return MRFROMLONG(lb->items[index].text.size());
    }

    // The buffer size includes the terminating zero. "Restore" copied into 5 bytes gives "Rest"
    // and returns 4, the length without the zero.
    MRESULT lbQueryItemText(HWND hwnd, LONG index, LONG bufferSize, PCH buffer)
    {
        ListBox* lb = lbData(hwnd);
        if (!buffer || bufferSize <= 0)
            return 0;
        if (index < 0 || index >= lbCount(*lb)) {
            buffer[0] = '\0';
            return 0;
        }
        const std::string& text = lb->items[index].text;
        size_t length = std::min(text.size(), static_cast<size_t>(bufferSize - 1));
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return MRFROMLONG(length);
    }

    MRESULT lbSetItemHandle(HWND hwnd, LONG index, ULONG handle)
    {
        ListBox* lb = lbData(hwnd);
        if (index < 0 || index >= lbCount(*lb))
            return MRFROMLONG(FALSE);
        lb->items[index].handle = handle;
        return MRFROMLONG(TRUE);
    }

    MRESULT lbQueryItemHandle(HWND hwnd, LONG index)
    {
        ListBox* lb = lbData(hwnd);
        return MRFROMLONG(index < 0 || index >= lbCount(*lb) ? 0 : lb->items[index].handle);
    }

    // LSS_SUBSTRING takes precedence over LSS_PREFIX, and with neither flag the whole text must
    // match. Case is ignored unless LSS_CASESENSITIVE is set.
    bool lbMatches(const std::string& item, std::string_view wanted, USHORT flags)
    {
        bool exact = (flags & LSS_CASESENSITIVE) != 0;
        auto equal = [exact](char a, char b) {
            return exact
                ? a == b
                : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        };
        if (flags & LSS_SUBSTRING)
            return std::search(item.begin(), item.end(), wanted.begin(), wanted.end(), equal) != item.end();
        // The length test must come first, because std::equal reads as many characters from the
        // item as wanted has.
        if (flags & LSS_PREFIX)
            return item.size() >= wanted.size()
                && std::equal(wanted.begin(), wanted.end(), item.begin(), equal);
        return item.size() == wanted.size() && std::equal(wanted.begin(), wanted.end(), item.begin(), equal);
    }

    // Searches from the item after start (from the first with LIT_FIRST), wrapping round once.
    MRESULT lbSearchString(HWND hwnd, USHORT flags, LONG start, PCSZ text)
    {
        ListBox* lb = lbData(hwnd);
        LONG count = lbCount(*lb);
        if (!text || count == 0)
            return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
        // Starting after item 3 of 5 tries 4, 0, 1, 2 and finally 3 itself. An invalid start is
        // treated like LIT_FIRST.
        LONG from = (start == LIT_FIRST || start < 0 || start >= count) ? 0 : start + 1;
        std::string_view wanted(text);
        for (LONG n = 0; n < count; ++n) {
            LONG i = (from + n) % count;
            if (lbMatches(lb->items[i].text, wanted, flags))
                return MRFROMLONG(i);
        }
        return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
    }

    // The top edge lies outside the area, hence the -1: with yTop 98 and rows of 12, y from 86 to
    // 97 is the first row and 85 the second. Above the area the result is top - 1, which can be
    // -1. The result is not limited by the item count, so callers must check or clamp it.
    LONG lbItemAt(HWND hwnd, const ListBox& lb, LONG y)
    {
        RECTL area = lbItemArea(hwnd);
        if (y >= area.yTop)
            return lb.top - 1;
        return lb.top + (area.yTop - 1 - y) / lb.itemHeight;
    }

    void lbTrack(HWND hwnd, ListBox& lb)
    {
        if (lb.items.empty())
            return;
        RECTL area = lbItemArea(hwnd);
        LONG index = lbItemAt(hwnd, lb, lb.pointer.y);
        if (lb.pointer.y < area.yBottom)
            index = std::min(index, lb.top + lbVisibleRows(hwnd, lb));
        // Dragging over the blank space under a short list selects its last item.
        lbSelect(hwnd, lb, std::clamp<LONG>(index, 0, lbCount(lb) - 1));
    }

    MRESULT lbButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        ListBox* lb = lbData(hwnd);
        if (!WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        // Focus is taken before the hit test, so a click on blank space still activates the list.
        WinSetFocus(HWND_DESKTOP, hwnd);
        RECTL area = lbItemArea(hwnd);
        POINTL p { x, y };
        if (!WinPtInRect(NULLHANDLE, &area, &p))
            return MRFROMLONG(TRUE);
        LONG index = lbItemAt(hwnd, *lb, y);
        // A press below the last item, or in an empty list, neither selects nor starts a drag.
        if (index >= lbCount(*lb))
            return MRFROMLONG(TRUE);
        lb->pointer = p;
        lb->tracking = true;
        // Capture keeps mouse messages coming when the pointer leaves the window, and the timer
        // goes on scrolling while the pointer rests there. lbButtonUp undoes both.
        WinSetCapture(HWND_DESKTOP, hwnd);
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, LB_DRAG_TIMER, LB_DRAG_MS);
        lbSelect(hwnd, *lb, index);
        return MRFROMLONG(TRUE);
    }

    MRESULT lbMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        ListBox* lb = lbData(hwnd);
        if (!lb->tracking)
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        lb->pointer = { x, y };
        RECTL area = lbItemArea(hwnd);
        // Outside the items just the position is stored; lbTimer then sets the pace, so shaking
        // the mouse does not speed up scrolling.
        if (y >= area.yBottom && y < area.yTop)
            lbTrack(hwnd, *lb);
        return MRFROMLONG(TRUE);
    }

    MRESULT lbButtonUp(HWND hwnd)
    {
        ListBox* lb = lbData(hwnd);
        if (!lb->tracking)
            return MRFROMLONG(TRUE);
        lb->tracking = false;
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, LB_DRAG_TIMER);
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        return MRFROMLONG(TRUE);
    }

    // While a drag holds the pointer above or below the items, the list walks one item a tick.
    MRESULT lbTimer(HWND hwnd, ULONG id, MPARAM mp1, MPARAM mp2)
    {
        ListBox* lb = lbData(hwnd);
        if (id != LB_DRAG_TIMER)
            return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
        // A tick already queued when the button went up must not move the selection.
        if (!lb->tracking)
            return 0;
        RECTL area = lbItemArea(hwnd);
        if (lb->pointer.y >= area.yTop)
            lbSelect(hwnd, *lb, std::max<LONG>(0, lb->cursor - 1));
        else if (lb->pointer.y < area.yBottom)
            lbSelect(hwnd, *lb, std::min<LONG>(lbCount(*lb) - 1, lb->cursor + 1));
        return 0;
    }

    MRESULT lbDoubleClick(HWND hwnd)
    {
        if (WinIsWindowEnabled(hwnd))
            lookNotify(hwnd, LN_ENTER, MPFROMHWND(hwnd));
        return MRFROMLONG(TRUE);
    }

    // Selects the next item after the cursor whose text starts with key, wrapping round.
    bool lbSelectByInitial(HWND hwnd, ListBox& lb, unsigned char key)
    {
        LONG count = lbCount(lb);
        for (LONG n = 1; n <= count; ++n) {
            // The cursor's own item is tried last, so repeating a letter steps through the items
            // that begin with it. With no cursor (-1) the first one tried is item 0.
            LONG i = (lb.cursor + n + count) % count;
            const std::string& text = lb.items[i].text;
            if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == std::tolower(key)) {
                lbSelect(hwnd, lb, i);
                return true;
            }
        }
        return false;
    }

    MRESULT lbChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        ListBox* lb = lbData(hwnd);
        USHORT flags = SHORT1FROMMP(mp1);
        if (flags & KC_KEYUP)
            return navPassKey(hwnd, mp1, mp2);
        // Keys act from the cursor rather than the selection, which may have been cleared while
        // the cursor stayed.
        LONG count = lbCount(*lb);
        LONG rows = lbVisibleRows(hwnd, *lb);
        LONG cursor = lb->cursor;
        if (flags & KC_VIRTUALKEY) {
            switch (SHORT2FROMMP(mp2)) {
            case VK_UP:
                lbSelect(hwnd, *lb, cursor < 0 ? 0 : std::max<LONG>(0, cursor - 1));
                return MRFROMLONG(TRUE);
            case VK_DOWN: lbSelect(hwnd, *lb, std::min<LONG>(count - 1, cursor + 1)); return MRFROMLONG(TRUE);
            case VK_PAGEUP:
                // A page is one row less than the window shows, so one row of context remains:
                // with 8 rows the cursor goes from 20 to 13.
                lbSelect(hwnd, *lb, std::max<LONG>(0, cursor - rows + 1));
                return MRFROMLONG(TRUE);
            case VK_PAGEDOWN:
                lbSelect(hwnd, *lb, std::min<LONG>(count - 1, std::max<LONG>(cursor, 0) + rows - 1));
                return MRFROMLONG(TRUE);
            case VK_HOME: lbSelect(hwnd, *lb, 0); return MRFROMLONG(TRUE);
            case VK_END: lbSelect(hwnd, *lb, count - 1); return MRFROMLONG(TRUE);
            case VK_LEFT: lbSetXOffset(hwnd, *lb, lb->xOffset - lb->aveWidth); return MRFROMLONG(TRUE);
            case VK_RIGHT: lbSetXOffset(hwnd, *lb, lb->xOffset + lb->aveWidth); return MRFROMLONG(TRUE);
            case VK_NEWLINE:
            case VK_ENTER: lookNotify(hwnd, LN_ENTER, MPFROMHWND(hwnd)); return MRFROMLONG(TRUE);
            }
        }
        // Ctrl and Alt combinations are left for others to handle, and the test on the key below
        // excludes the space and control characters. What is not used here goes on to navPassKey,
        // as do virtual keys the switch does not know.
        if ((flags & KC_CHAR) && !(flags & (KC_CTRL | KC_ALT)) && count > 0) {
            unsigned char key = static_cast<unsigned char>(SHORT1FROMMP(mp2));
            if (key > ' ' && lbSelectByInitial(hwnd, *lb, key))
                return MRFROMLONG(TRUE);
        }
        return navPassKey(hwnd, mp1, mp2);
    }

    MRESULT lbVScroll(HWND hwnd, USHORT command, SHORT position)
    {
        ListBox* lb = lbData(hwnd);
        LONG rows = lbVisibleRows(hwnd, *lb);
        switch (command) {
        case SB_LINEUP: lbSetTop(hwnd, *lb, lb->top - 1); break;
        case SB_LINEDOWN: lbSetTop(hwnd, *lb, lb->top + 1); break;
        case SB_PAGEUP: lbSetTop(hwnd, *lb, lb->top - rows); break;
        case SB_PAGEDOWN: lbSetTop(hwnd, *lb, lb->top + rows); break;
        case SB_SLIDERTRACK:
        // The slider reports a scaled position, which is turned back into an item index with the
        // same maximum that set up the range.
        case SB_SLIDERPOSITION: lbSetTop(hwnd, *lb, lbFromBar(position, lbMaxTop(hwnd, *lb))); break;
        // Other commands, such as the one that ends scrolling, return before the notification.
        default: return 0;
        }
        lookNotify(hwnd, LN_SCROLL, MPFROMHWND(hwnd));
        return 0;
    }

    MRESULT lbHScroll(HWND hwnd, USHORT command, SHORT position)
    {
        ListBox* lb = lbData(hwnd);
        RECTL area = lbItemArea(hwnd);
        // A page is the full width of the item area, at least 1 so that paging still moves when
        // the area is empty.
        LONG page = std::max<LONG>(1, area.xRight - area.xLeft);
        switch (command) {
        case SB_LINELEFT: lbSetXOffset(hwnd, *lb, lb->xOffset - lb->aveWidth); break;
        case SB_LINERIGHT: lbSetXOffset(hwnd, *lb, lb->xOffset + lb->aveWidth); break;
        case SB_PAGELEFT: lbSetXOffset(hwnd, *lb, lb->xOffset - page); break;
        case SB_PAGERIGHT: lbSetXOffset(hwnd, *lb, lb->xOffset + page); break;
        case SB_SLIDERTRACK:
        case SB_SLIDERPOSITION: lbSetXOffset(hwnd, *lb, lbFromBar(position, lbMaxXOffset(hwnd, *lb))); break;
        default: return 0;
        }
        lookNotify(hwnd, LN_SCROLL, MPFROMHWND(hwnd));
        return 0;
    }

    MRESULT lbSetFocus(HWND hwnd, bool gained)
    {
        ListBox* lb = lbData(hwnd);
        // Entering the list without a cursor puts it on the selected item, or else on the first
        // visible one. This moves the focus frame but selects nothing.
        if (gained && lb->cursor < 0 && !lb->items.empty())
            lb->cursor = lb->selected >= 0 ? lb->selected : lb->top;
        // Redrawn on gain and loss alike, because lbPaint shows the cursor's frame just while the
        // list has the focus.
        lbInvalidateItem(hwnd, *lb, lb->cursor);
        lookNotify(hwnd, gained ? LN_SETFOCUS : LN_KILLFOCUS, MPFROMHWND(hwnd));
        return 0;
    }

    MRESULT lbPresParamChanged(HWND hwnd)
    {
        ListBox* lb = lbData(hwnd);
        // A new font changes the row height, and with it the number of rows, so measuring has to
        // come before the scroll bar update.
        lbMeasureFont(hwnd, *lb);
        lbUpdateScrollBars(hwnd, *lb);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    MRESULT EXPENTRY ListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Messages can arrive before lbCreate has stored the data and after lbDestroy has freed
        // it. The handlers below use the pointer unchecked and depend on this test.
        if (msg != WM_CREATE && !lbData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_CREATE: return lbCreate(hwnd);
        case WM_DESTROY: return lbDestroy(hwnd);
        case WM_SIZE: lbLayout(hwnd, *lbData(hwnd)); return 0;
        case WM_PAINT: return lbPaint(hwnd);
        case WM_PRESPARAMCHANGED: return lbPresParamChanged(hwnd);
        case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_SETFOCUS: return lbSetFocus(hwnd, SHORT1FROMMP(mp2) != 0);
        case WM_BUTTON1DOWN: return lbButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_MOUSEMOVE: return lbMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return lbButtonUp(hwnd);
        case WM_BUTTON1DBLCLK: return lbDoubleClick(hwnd);
        case WM_TIMER: return lbTimer(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
        case WM_CHAR: return lbChar(hwnd, mp1, mp2);
        // The second parameter holds the slider position in its low half and the command in its
        // high half, so the two are swapped for the handler.
        case WM_VSCROLL: return lbVScroll(hwnd, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
        case WM_HSCROLL: return lbHScroll(hwnd, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_LISTBOX);
        case LM_QUERYITEMCOUNT: return MRFROMLONG(lbCount(*lbData(hwnd)));
        case LM_INSERTITEM: return lbInsertItem(hwnd, lbIndex(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        case LM_DELETEITEM: return lbDeleteItem(hwnd, lbIndex(mp1));
        case LM_DELETEALL: return lbDeleteAll(hwnd);
        case LM_SETTOPINDEX: return lbSetTopIndex(hwnd, lbIndex(mp1));
        case LM_QUERYTOPINDEX:
            return MRFROMLONG(lbData(hwnd)->items.empty() ? static_cast<ULONG>(LIT_NONE) : lbData(hwnd)->top);
        case LM_SELECTITEM: return lbSelectItem(hwnd, lbIndex(mp1), LONGFROMMP(mp2) != 0);
        case LM_QUERYSELECTION: return lbQuerySelection(hwnd, lbIndex(mp1));
        case LM_SETITEMTEXT: return lbSetItemText(hwnd, lbIndex(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        case LM_QUERYITEMTEXTLENGTH: return lbQueryItemTextLength(hwnd, lbIndex(mp1));
        // Index and buffer size share the first parameter as 16-bit halves, so lbIndex does not
        // apply here.
        case LM_QUERYITEMTEXT:
            return lbQueryItemText(
                hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), static_cast<PCH>(PVOIDFROMMP(mp2)));
        case LM_SEARCHSTRING:
            return lbSearchString(hwnd, SHORT1FROMMP(mp1), static_cast<SHORT>(SHORT2FROMMP(mp1)),
                static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        case LM_SETITEMHANDLE: return lbSetItemHandle(hwnd, lbIndex(mp1), LONGFROMMP(mp2));
        case LM_QUERYITEMHANDLE: return lbQueryItemHandle(hwnd, lbIndex(mp1));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

// The window words hold the one ListBox pointer that lbData reads at offset 0. CS_SIZEREDRAW
// repaints everything on a change of size, which is needed because rows hang from the top while
// coordinates count from the bottom.
bool registerListBox(HAB hab)
{
    return WinRegisterClass(hab, WC_LISTBOX, ListBoxWndProc, CS_SIZEREDRAW, sizeof(void*));
}

}
