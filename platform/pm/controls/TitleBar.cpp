// TitleBar.cpp: WC_TITLEBAR, the frame's title: the title text centred on the title colour,
// inactive colours while TBM_SETHILITE has it off, and a drag with button 1 (or from
// TBM_TRACKMOVE until a button goes up) that moves the frame. This procedure takes over the class from the
// window manager's plain one.
#include "ControlLook.h"
#include "Controls.h"

#include <string>

namespace controls {

namespace {

    // Paints a frame's title and moves the frame by dragging it, with all state in three window
    // words: the flags and the two grab offsets. A press in tbButtonDown records how far the
    // pointer is from the frame's position, tbMouseMove subtracts that distance from each new
    // pointer position, and tbButtonUp ends the drag. TBM_TRACKMOVE enters the same path with the
    // pointer's present position in place of a press. The offsets mean something only while
    // TBF_DRAGGING is set.
    constexpr LONG TBW_FLAGS = 0;
    constexpr ULONG TBF_UNLIT = 0x0001;      // TBM_SETHILITE turned the title off
    constexpr ULONG TBF_DRAGGING = 0x0002;   // button 1 went down on it and is still down
    constexpr LONG TBW_GRAB_X = 4;           // the pointer's desktop position at the press,
    constexpr LONG TBW_GRAB_Y = 8;           // less the frame's position then
    // Three four-byte words at offsets 0, 4 and 8; another word needs this raised.
    constexpr ULONG TB_WORDS = 12;

    struct TitleLook {
        std::string text;
        bool lit = true;
    };

    void tbDraw(HPS hps, const RECTL& rect, const TitleLook& look)
    {
        LONG back = look.lit ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE;
        LONG fore = look.lit ? SYSCLR_ACTIVETITLETEXT : SYSCLR_INACTIVETITLETEXT;
        RECTL box = rect;
        std::string text = look.text;
        // DT_ERASERECT fills the whole box with the back colour, so the edge has to be drawn after
        // the text.
        WinDrawText(hps, static_cast<LONG>(text.size()), text.data(), &box, fore, back,
            DT_CENTER | DT_VCENTER | DT_ERASERECT);
        lookDrawEdge(hps, rect, Edge::Raised);
    }

    MRESULT tbPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        // The flag records the unlit state, so flags of zero mean an active title.
        TitleLook look { lookWindowText(hwnd), !(WinQueryWindowULong(hwnd, TBW_FLAGS) & TBF_UNLIT) };
        tbDraw(hps, lookWindowRect(hwnd), look);
        WinEndPaint(hps);
        return 0;
    }

    // The title bar moves along with the frame, so window coordinates shift under a pointer at
    // rest; only desktop coordinates give the drag a steady base.
    POINTL tbDesktopPoint(HWND hwnd, SHORT x, SHORT y)
    {
        POINTL p { x, y };
        WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
        return p;
    }

    MRESULT tbButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        HWND frame = WinQueryWindow(hwnd, QW_PARENT);
        SWP pos {};
        if (!WinQueryWindowPos(frame, &pos))
            return MRFROMLONG(TRUE);
        POINTL p = tbDesktopPoint(hwnd, x, y);
        // With the pointer at (310, 420) and the frame at (300, 200), the offsets are 10 and 220;
        // moving the pointer to (350, 430) then puts the frame at (340, 210). A negative offset
        // survives the trip through ULONG because tbMouseMove casts it back to LONG.
        WinSetWindowULong(hwnd, TBW_GRAB_X, static_cast<ULONG>(p.x - pos.x));
        WinSetWindowULong(hwnd, TBW_GRAB_Y, static_cast<ULONG>(p.y - pos.y));
        WinSetWindowULong(hwnd, TBW_FLAGS, WinQueryWindowULong(hwnd, TBW_FLAGS) | TBF_DRAGGING);
        // A fast pointer can leave the title bar before the frame catches up, and capture keeps
        // the moves and the release coming here.
        WinSetCapture(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    }

    // From the system menu's Move: the frame follows the pointer from where it is now.
    MRESULT tbTrackMove(HWND hwnd)
    {
        POINTL p {};
        WinQueryPointerPos(HWND_DESKTOP, &p);
        // tbButtonDown expects window coordinates, as a mouse message carries them, and maps them
        // back to the desktop itself.
        WinMapWindowPoints(HWND_DESKTOP, hwnd, &p, 1);
        return tbButtonDown(hwnd, SHORT(p.x), SHORT(p.y));
    }

    MRESULT tbMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        if (!(WinQueryWindowULong(hwnd, TBW_FLAGS) & TBF_DRAGGING))
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        POINTL p = tbDesktopPoint(hwnd, x, y);
        LONG left = p.x - static_cast<LONG>(WinQueryWindowULong(hwnd, TBW_GRAB_X));
        LONG bottom = p.y - static_cast<LONG>(WinQueryWindowULong(hwnd, TBW_GRAB_Y));
        // SWP_MOVE alone leaves size and stacking order as they are, so the zeros and the null
        // handle are ignored.
        WinSetWindowPos(WinQueryWindow(hwnd, QW_PARENT), NULLHANDLE, left, bottom, 0, 0, SWP_MOVE);
        return MRFROMLONG(TRUE);
    }

    MRESULT tbButtonUp(HWND hwnd)
    {
        ULONG flags = WinQueryWindowULong(hwnd, TBW_FLAGS);
        // Capture is given up only if a drag took it; a release without one leaves it alone.
        if (flags & TBF_DRAGGING) {
            WinSetWindowULong(hwnd, TBW_FLAGS, flags & ~TBF_DRAGGING);
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT tbSetHilite(HWND hwnd, bool lit)
    {
        ULONG flags = WinQueryWindowULong(hwnd, TBW_FLAGS);
        // Changes just the one bit, so a drag in progress goes on through a change of highlight.
        WinSetWindowULong(hwnd, TBW_FLAGS, lit ? flags & ~TBF_UNLIT : flags | TBF_UNLIT);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT tbRedrawAfter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // The new title must be stored before the repaint, which reads it from the window.
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }

    MRESULT EXPENTRY TitleBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case WM_PAINT: return tbPaint(hwnd);
        case WM_BUTTON1DOWN:
        // A double click is taken as another press, so it too begins a drag.
        case WM_BUTTON1DBLCLK: return tbButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_MOUSEMOVE: return tbMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return tbButtonUp(hwnd);
        case WM_SETWINDOWPARAMS: return tbRedrawAfter(hwnd, msg, mp1, mp2);
        case TBM_SETHILITE: return tbSetHilite(hwnd, SHORT1FROMMP(mp1) != 0);
        case TBM_TRACKMOVE: return tbTrackMove(hwnd);
        case TBM_QUERYHILITE: return MRFROMLONG(!(WinQueryWindowULong(hwnd, TBW_FLAGS) & TBF_UNLIT));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerTitleBar(HAB hab) { return WinRegisterClass(hab, WC_TITLEBAR, TitleBarWndProc, 0, TB_WORDS); }

}
