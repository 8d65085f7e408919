// ScrollBar.cpp: WC_SCROLLBAR. The bar keeps its range, position and thumb size and tells its
// owner what the user asks for (WM_VSCROLL or WM_HSCROLL); the owner moves it with
// SBM_SETPOS. Arrows and the shaft repeat while held; the thumb follows a drag.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"

#include <algorithm>

namespace controls {

namespace {

    constexpr ULONG SB_REPEAT_TIMER = 1;
    // A held arrow or shaft gives its second step after 300 ms and further ones every 60 ms, so a
    // short click makes a single step.
    constexpr ULONG SB_FIRST_DELAY_MS = 300;
    constexpr ULONG SB_REPEAT_MS = 60;
    constexpr LONG SB_MIN_THUMB = 8;
    constexpr LONG SB_SHAFT = 0xE4E4E4;

    // PageBack and PageForward are the stretches of shaft before and behind the thumb. A Part
    // serves both as a hit test result and as what the button is holding.
    enum class Part { None, LineBack, LineForward, PageBack, PageForward, Thumb };

    // The state of one bar. Only SBM_SETPOS and SBM_SETSCROLLBAR change position; user input
    // merely sends notifications. The position lies within first and last, or equals first when
    // the range is empty.
    struct ScrollBar {
        SHORT position = 0;
        SHORT first = 0;
        SHORT last = 0;
        // Only the ratio of visible to total counts, and it sets the thumb's length. If either is
        // 0, the thumb is as long as the bar is broad.
        USHORT visible = 0;
        USHORT total = 0;
        Part tracking = Part::None;
        bool pressed = false;   // tracking an arrow or the shaft with the pointer on it
        LONG grabOffset = 0;    // pointer distance from the thumb's start while dragging
        // Where the drag has got to. It is drawn in place of position while the thumb is held, so
        // the thumb follows the pointer even if the owner sets no position.
        SHORT trackPosition = 0;
        // The last known pointer place, kept because the repeat timer's message brings no
        // coordinates with it.
        POINTL pointer {};
    };

    // Along-the-bar geometry in pixels, measured from the "back" end (top or left).
    struct Layout {
        bool vertical = false;
        LONG length = 0;    // along the bar
        LONG breadth = 0;   // across it; the arrow buttons are squares of this size
        LONG shaftStart = 0;
        LONG shaftLength = 0;
        LONG thumbStart = 0;   // from the back end
        LONG thumbLength = 0;
        // False when the range is empty. The thumb fields then stay 0.
        bool enabled = false;
    };

    ScrollBar* sbData(HWND hwnd) { return static_cast<ScrollBar*>(WinQueryWindowPtr(hwnd, 0)); }

    // A vertical bar 16 wide and 200 tall has arrows of 16 and a shaft of 168. With range 0 to
    // 100, visible 20 and total 120, the thumb is 168 * 20 / 120 = 28 long and can travel 140;
    // position 50 then puts its start at 16 + 70 = 86.
    Layout sbLayout(const RECTL& rect, bool vertical, const ScrollBar& sb, SHORT position)
    {
        Layout l;
        l.vertical = vertical;
        l.length = vertical ? rect.yTop - rect.yBottom : rect.xRight - rect.xLeft;
        l.breadth = vertical ? rect.xRight - rect.xLeft : rect.yTop - rect.yBottom;
        // On a short bar the arrows share the length. With length 20 and breadth 16 each gets 10,
        // and no shaft is left.
        LONG arrow = std::min(l.breadth, l.length / 2);
        l.shaftStart = arrow;
        l.shaftLength = std::max<LONG>(0, l.length - 2 * arrow);
        l.enabled = sb.last > sb.first;
        if (!l.enabled)
            return l;
        // The product is taken in 64 bits, because a USHORT times a long shaft can exceed a LONG.
        if (sb.total > 0 && sb.visible > 0)
            l.thumbLength = static_cast<LONG>(static_cast<int64_t>(l.shaftLength) * sb.visible / sb.total);
        else
            l.thumbLength = l.breadth;
        // The lower bound is itself limited to the shaft, since std::clamp needs its bounds in
        // order. A shaft of 5 gets a thumb of 5, not 8.
        l.thumbLength = std::clamp<LONG>(l.thumbLength, std::min(SB_MIN_THUMB, l.shaftLength), l.shaftLength);
        LONG travel = l.shaftLength - l.thumbLength;
        // The early return above guarantees last > first, so the divisor is not 0.
        LONG offset
            = static_cast<LONG>(static_cast<int64_t>(travel) * (position - sb.first) / (sb.last - sb.first));
        l.thumbStart = l.shaftStart + std::clamp<LONG>(offset, 0, travel);
        return l;
    }

    // The along-the-bar distance from the back end of a point in window coordinates.
    LONG sbAlong(const Layout& l, const POINTL& p) { return l.vertical ? l.length - 1 - p.y : p.x; }

    // An along-the-bar span [from, from + size) as a window rectangle.
    RECTL sbSpan(const Layout& l, LONG from, LONG size)
    {
        // Turns the span over, because window y grows upwards while distances count from the top.
        // With length 200, the first 16 pixels become y 184 to 200.
        if (l.vertical)
            return { 0, l.length - from - size, l.breadth, l.length - from };
        return { from, 0, from + size, l.breadth };
    }

    Part sbHitTest(const Layout& l, const POINTL& p)
    {
        // Only the distance along the bar is tested. A captured pointer that has strayed sideways
        // still counts as on the part beside it, and one beyond an end counts as on that arrow.
        LONG along = sbAlong(l, p);
        if (along < l.shaftStart)
            return Part::LineBack;
        if (along >= l.shaftStart + l.shaftLength)
            return Part::LineForward;
        // The arrows are recognised even with an empty range; it is sbButtonDown that turns such
        // presses away.
        if (!l.enabled)
            return Part::None;
        if (along < l.thumbStart)
            return Part::PageBack;
        if (along >= l.thumbStart + l.thumbLength)
            return Part::PageForward;
        return Part::Thumb;
    }

    // An arrow pointing back (up or left) or forward, as a filled triangle in box.
    void sbDrawArrow(HPS hps, const RECTL& box, bool vertical, bool back, LONG color)
    {
        LONG cx = (box.xLeft + box.xRight) / 2;
        LONG cy = (box.yBottom + box.yTop) / 2;
        // A 16 by 16 button gives size 4, and the lines are 7, 5, 3 and 1 pixels long towards the
        // tip. The minimum of 2 keeps an arrow visible in a tiny button.
        LONG size = std::max<LONG>(2, std::min(box.xRight - box.xLeft, box.yTop - box.yBottom) / 4);
        for (LONG i = 0; i < size; ++i) {
            LONG half = size - 1 - i;   // row i from the tip's base towards the tip
            if (vertical) {
                LONG y = back ? cy - size / 2 + i : cy + size / 2 - i;
                lookLine(hps, cx - half, y, cx + half, y, color);
            } else {
                LONG x = back ? cx + size / 2 - i : cx - size / 2 + i;
                lookLine(hps, x, cy - half, x, cy + half, color);
            }
        }
    }

    void sbDrawButton(HPS hps, const RECTL& box, bool pressed)
    {
        lookFill(hps, box, LOOK_FACE);
        lookDrawEdge(hps, box, pressed ? Edge::Sunken : Edge::Raised);
    }

    void sbDraw(HPS hps, const Layout& l, Part pressedPart)
    {
        // The shaft colour fills the whole bar first, and the arrow buttons and the thumb are then
        // painted over it.
        lookFill(hps, sbSpan(l, 0, l.length), SB_SHAFT);
        LONG arrowColor = l.enabled ? LOOK_BLACK : LOOK_DARK;
        RECTL back = sbSpan(l, 0, l.shaftStart);
        RECTL forward = sbSpan(l, l.shaftStart + l.shaftLength, l.length - l.shaftStart - l.shaftLength);
        sbDrawButton(hps, back, pressedPart == Part::LineBack);
        sbDrawButton(hps, forward, pressedPart == Part::LineForward);
        sbDrawArrow(hps, back, l.vertical, true, arrowColor);
        sbDrawArrow(hps, forward, l.vertical, false, arrowColor);
        if (!l.enabled || l.thumbLength <= 0)
            return;
        RECTL thumb = sbSpan(l, l.thumbStart, l.thumbLength);
        lookFill(hps, thumb, LOOK_FACE);
        lookDrawEdge2(hps, thumb, Edge::Raised);
    }

    bool sbIsVertical(HWND hwnd) { return (lookStyle(hwnd) & SBS_VERT) != 0; }

    // While the thumb is dragged the geometry follows trackPosition; otherwise it follows the
    // position the owner set. Painting and hit testing both come through here and so agree.
    Layout sbLayoutOf(HWND hwnd, const ScrollBar& sb)
    {
        SHORT position = sb.tracking == Part::Thumb ? sb.trackPosition : sb.position;
        return sbLayout(lookWindowRect(hwnd), sbIsVertical(hwnd), sb, position);
    }

    void sbNotify(HWND hwnd, USHORT command, SHORT position)
    {
        ULONG msg = sbIsVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
        // The message is sent, not posted, so the owner may already have called SBM_SETPOS by the
        // time this returns. Callers that need the position afterwards must read it again.
        WinSendMsg(
            WinQueryWindow(hwnd, QW_OWNER), msg, MPFROMSHORT(lookId(hwnd)), MPFROM2SHORT(position, command));
    }

    USHORT sbCommandOf(Part part)
    {
        // The up and down codes serve for horizontal bars too, as the message itself tells the
        // direction. The thumb has no step command and gives 0.
        switch (part) {
        case Part::LineBack: return SB_LINEUP;
        case Part::LineForward: return SB_LINEDOWN;
        case Part::PageBack: return SB_PAGEUP;
        case Part::PageForward: return SB_PAGEDOWN;
        default: return 0;
        }
    }

    MRESULT sbCreate(HWND hwnd)
    {
        auto* sb = new (std::nothrow) ScrollBar;
        if (!sb)
            return MRFROMLONG(TRUE);   // refuses creation
        WinSetWindowPtr(hwnd, 0, sb);
        return 0;
    }

    MRESULT sbDestroy(HWND hwnd)
    {
        delete sbData(hwnd);
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    MRESULT sbPaint(HWND hwnd)
    {
        ScrollBar* sb = sbData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        // The button is drawn sunken only while the pointer is on the held part; sbStep clears
        // pressed once it has left.
        Part pressed = sb->pressed ? sb->tracking : Part::None;
        sbDraw(hps, sbLayoutOf(hwnd, *sb), pressed);
        WinEndPaint(hps);
        return 0;
    }

    MRESULT sbSetScrollBar(HWND hwnd, SHORT position, SHORT first, SHORT last)
    {
        ScrollBar* sb = sbData(hwnd);
        sb->first = first;
        sb->last = last;
        // std::clamp needs first <= last, so an empty or reversed range is caught first and puts
        // the position at first. The owner is not notified.
        sb->position = last > first ? std::clamp(position, first, last) : first;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT sbSetPos(HWND hwnd, SHORT position)
    {
        ScrollBar* sb = sbData(hwnd);
        SHORT clamped = sb->last > sb->first ? std::clamp(position, sb->first, sb->last) : sb->first;
        // Redraws only on a real change, which spares the bar a repaint when the owner repeats the
        // current position.
        if (clamped != sb->position) {
            sb->position = clamped;
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT sbSetThumbSize(HWND hwnd, USHORT visible, USHORT total)
    {
        ScrollBar* sb = sbData(hwnd);
        sb->visible = visible;
        sb->total = total;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    // The position that puts the thumb's start at along (pixels from the back end).
    SHORT sbPositionAt(const Layout& l, const ScrollBar& sb, LONG along)
    {
        LONG travel = l.shaftLength - l.thumbLength;
        // The thumb fills the shaft, so there is only one place for it; this also avoids dividing
        // by 0 below.
        if (travel <= 0)
            return sb.first;
        LONG offset = std::clamp<LONG>(along - l.shaftStart, 0, travel);
        LONG span = sb.last - sb.first;
        // Adding half of travel rounds to the nearest position. With travel 140 and a span of 100,
        // offset 71 gives (7100 + 70) / 140 = 51, where plain division would give 50.
        return static_cast<SHORT>(sb.first + (static_cast<int64_t>(offset) * span + travel / 2) / travel);
    }

    // One step of a held arrow or shaft: arrows always repeat, the shaft until the thumb
    // reaches the pointer.
    void sbStep(HWND hwnd, ScrollBar& sb)
    {
        Layout l = sbLayoutOf(hwnd, sb);
        Part under = sbHitTest(l, sb.pointer);
        // As paging brings the thumb under the pointer, the hit test no longer returns the held
        // part and the steps stop. The tracking stays on, so they resume if the pointer moves back
        // onto that part.
        sb.pressed = under == sb.tracking;
        if (sb.pressed)
            sbNotify(hwnd, sbCommandOf(sb.tracking), sb.position);
    }

    MRESULT sbButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        ScrollBar* sb = sbData(hwnd);
        Layout l = sbLayoutOf(hwnd, *sb);
        // Presses on a disabled bar or one with an empty range are swallowed without any tracking.
        if (!l.enabled || !WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        sb->pointer = { x, y };
        Part part = sbHitTest(l, sb->pointer);
        if (part == Part::None)
            return MRFROMLONG(TRUE);
        // With the capture, moves and the release arrive even when the pointer leaves the bar, so
        // tracking can end properly in sbButtonUp.
        WinSetCapture(HWND_DESKTOP, hwnd);
        sb->tracking = part;
        if (part == Part::Thumb) {
            // Remembers where the thumb was gripped, so that it does not jump to the pointer. With
            // the thumb at 86 and a press at 96 the offset is 10, which sbMouseMove takes off
            // again.
            sb->grabOffset = sbAlong(l, sb->pointer) - l.thumbStart;
            sb->trackPosition = sb->position;
            sb->pressed = false;
            return MRFROMLONG(TRUE);
        }
        sb->pressed = true;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        // The first step goes out at once. The timer starts only after the owner has dealt with
        // it, so the owner's work does not eat into the first delay.
        sbNotify(hwnd, sbCommandOf(part), sb->position);
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, SB_REPEAT_TIMER, SB_FIRST_DELAY_MS);
        return MRFROMLONG(TRUE);
    }

    MRESULT sbMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        ScrollBar* sb = sbData(hwnd);
        if (sb->tracking == Part::None)
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        sb->pointer = { x, y };
        // For an arrow or the shaft it is enough to note the pointer; the next timer tick checks
        // whether it is still on the held part.
        if (sb->tracking != Part::Thumb)
            return MRFROMLONG(TRUE);
        ScrollBar fixed = *sb;
        fixed.tracking = Part::None;   // the geometry of the thumb size, at any position
        // Only the shaft and the thumb's length are used from this layout, and these do not depend
        // on the position passed in.
        Layout l = sbLayout(lookWindowRect(hwnd), sbIsVertical(hwnd), fixed, sb->first);
        SHORT position = sbPositionAt(l, *sb, sbAlong(l, sb->pointer) - sb->grabOffset);
        // Several pixels can map to one position, so the owner hears of a drag only when the
        // position changes.
        if (position != sb->trackPosition) {
            sb->trackPosition = position;
            WinInvalidateRect(hwnd, nullptr, FALSE);
            sbNotify(hwnd, SB_SLIDERTRACK, position);
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT sbButtonUp(HWND hwnd)
    {
        ScrollBar* sb = sbData(hwnd);
        if (sb->tracking == Part::None)
            return MRFROMLONG(TRUE);
        Part ended = sb->tracking;
        // The tracking ends before the owner is told, so the bar is drawn from position again. An
        // owner that does not answer SB_SLIDERPOSITION with SBM_SETPOS sees the thumb go back to
        // its old place.
        sb->tracking = Part::None;
        sb->pressed = false;
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, SB_REPEAT_TIMER);
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (ended == Part::Thumb)
            sbNotify(hwnd, SB_SLIDERPOSITION, sb->trackPosition);
        // Comes last for each kind of tracking and reads position afresh, so it carries what the
        // owner set while handling the message before.
        sbNotify(hwnd, SB_ENDSCROLL, sb->position);
        return MRFROMLONG(TRUE);
    }

    MRESULT sbTimer(HWND hwnd, ULONG id, MPARAM mp1, MPARAM mp2)
    {
        ScrollBar* sb = sbData(hwnd);
        if (id != SB_REPEAT_TIMER)
            return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
        // A tick may still be queued when the tracking has ended; it stops the timer and sends
        // nothing.
        if (sb->tracking == Part::None || sb->tracking == Part::Thumb) {
            WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, SB_REPEAT_TIMER);
            return 0;
        }
        // Starting the timer again under the same id replaces the first delay of 300 ms with the
        // repeat interval of 60.
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, SB_REPEAT_TIMER, SB_REPEAT_MS);
        sbStep(hwnd, *sb);
        // sbStep may have changed pressed, so the button has to be drawn raised or sunken to
        // match.
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    // The command a key asks of the bar: the arrows along it step a line, the page keys a page.
    USHORT sbCommandOfKey(USHORT key, bool vertical)
    {
        // The arrows that run across the bar give 0, which sbChar hands on to navPassKey, so they
        // remain free for moving around a dialog.
        switch (key) {
        case VK_UP: return vertical ? SB_LINEUP : 0;
        case VK_DOWN: return vertical ? SB_LINEDOWN : 0;
        case VK_LEFT: return vertical ? 0 : SB_LINELEFT;
        case VK_RIGHT: return vertical ? 0 : SB_LINERIGHT;
        case VK_PAGEUP: return SB_PAGEUP;
        case VK_PAGEDOWN: return SB_PAGEDOWN;
        default: return 0;
        }
    }

    MRESULT sbChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        USHORT flags = SHORT1FROMMP(mp1);
        USHORT command = sbCommandOfKey(SHORT2FROMMP(mp2), sbIsVertical(hwnd));
        if (!(flags & KC_VIRTUALKEY) || (flags & KC_KEYUP) || command == 0)
            return navPassKey(hwnd, mp1, mp2);
        // Sends the command with the present position and leaves the move to the owner. No
        // SB_ENDSCROLL follows a key.
        sbNotify(hwnd, command, sbData(hwnd)->position);
        return MRFROMLONG(TRUE);
    }

    MRESULT EXPENTRY ScrollBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Before WM_CREATE and after WM_DESTROY there is no data, and the handlers below do not
        // test for that.
        if (msg != WM_CREATE && !sbData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_CREATE: return sbCreate(hwnd);
        case WM_DESTROY: return sbDestroy(hwnd);
        case WM_PAINT: return sbPaint(hwnd);
        case WM_BUTTON1DOWN: return sbButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        // A second quick press comes as a double click and must start tracking as well, or fast
        // clicking on an arrow would lose steps.
        case WM_BUTTON1DBLCLK: return sbButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_MOUSEMOVE: return sbMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return sbButtonUp(hwnd);
        case WM_TIMER: return sbTimer(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
        case WM_CHAR: return sbChar(hwnd, mp1, mp2);
        case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); return 0;
        // Tells the dialog code that asks what kind of control this is.
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_SCROLLBAR);
        case SBM_SETSCROLLBAR:
            // The position is in the low half of mp1, and the range is in mp2 with first in the
            // low half and last in the high half.
            return sbSetScrollBar(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        case SBM_SETPOS: return sbSetPos(hwnd, SHORT1FROMMP(mp1));
        case SBM_QUERYPOS: return MRFROMSHORT(sbData(hwnd)->position);
        case SBM_QUERYRANGE: return MRFROM2SHORT(sbData(hwnd)->first, sbData(hwnd)->last);
        case SBM_SETTHUMBSIZE: return sbSetThumbSize(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerScrollBar(HAB hab)
{
    // CS_SIZEREDRAW repaints the whole bar on a size change. That suffices without a WM_SIZE
    // handler, as the layout is computed anew at each use.
    return WinRegisterClass(hab, WC_SCROLLBAR, ScrollBarWndProc, CS_SIZEREDRAW, sizeof(void*));
}

}
