// TextScroll.cpp: "TEXTSCROLLCLASS", the one-line ticker. Queued texts scroll in turn from the
// right edge out at the left, 4 pixels every 50 ms: each step moves the pixels already shown
// and paints only the 5-pixel strip at the right edge and the frame lines the move disturbed.
// Every five minutes the next text of the recall list is queued again, and a context menu of
// the recall texts queues any of them at once. Runs on the window's thread; no locks.
#include "TextScrollList.h"
#include "vlctrls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr ULONG TS_STEP_TIMER = 1;
constexpr ULONG TS_STEP_MS = 50;
constexpr ULONG TS_RECALL_TIMER = 2;
constexpr ULONG TS_RECALL_MS = 30000;
constexpr BYTE TS_TICKS_PER_RECALL = 10;   // 30-second ticks between two recall texts
constexpr LONG TS_STEP_PIXELS = 4;
constexpr LONG TS_STRIP_PIXELS = 5;   // the 4 columns uncovered and the old right edge
constexpr ULONG TS_MENU_ID = 1000;
constexpr char TS_MENU_FONT[] = "8.Helv";
constexpr ULONG TS_MENU_FLAGS = PU_POSITIONONITEM | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD;

constexpr LONG TS_WHITE = 0xFFFFFF;
constexpr LONG TS_BLACK = 0x000000;
constexpr LONG TS_FRAME = 0xCECECE;

struct TSDATA {
    PSZ current;       // the text now scrolling; null when idle
    LONG textWidth;    // of the current text
    LONG offset;       // pixels the current text has moved left
    LONG baseline;     // y of the text's start point: the font's maximum descender
    TextList queue;    // texts waiting to scroll, oldest first
    TextList recall;   // texts of the context menu, queued again in turn
    BYTE ticks;        // 30-second ticks since the last recall text, 0 to 9
    LONG nextRecall;   // the recall text queued at the next five-minute point
    HWND popup;        // the context menu last made
    BYTE menuOpen;     // while the context menu is up
};

TSDATA* tsData(HWND hwnd) { return static_cast<TSDATA*>(WinQueryWindowPtr(hwnd, 0)); }

HAB tsAnchor(HWND hwnd) { return WinQueryAnchorBlock(hwnd); }

LONG tsLength(PCSZ text) { return static_cast<LONG>(std::min<size_t>(std::strlen(text), 0x7fffffff)); }

void tsUseRgb(HPS hps) { GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr); }

void tsDrawText(HPS hps, const TSDATA& ts, LONG right, RECTL clip)
{
    POINTL start { right - ts.offset, ts.baseline };
    GpiSetColor(hps, TS_BLACK);
    GpiCharStringPosAt(hps, &start, &clip, CHS_CLIP, tsLength(ts.current), ts.current, nullptr);
}

void tsLine(HPS hps, LONG x, LONG y)
{
    POINTL to { x, y };
    GpiLine(hps, &to);
}

void tsMove(HPS hps, LONG x, LONG y)
{
    POINTL to { x, y };
    GpiMove(hps, &to);
}

MRESULT tsCreate(HWND hwnd)
{
    auto* ts = new (std::nothrow) TSDATA {};
    if (!ts)
        return MRFROMLONG(TRUE);   // no record, no window
    WinSetWindowPtr(hwnd, 0, ts);
    WinStartTimer(tsAnchor(hwnd), hwnd, TS_RECALL_TIMER, TS_RECALL_MS);
    return 0;
}

MRESULT tsNextText(HWND hwnd, TSDATA& ts)
{
    if (ts.current || ts.queue.count == 0)
        return 0;
    ts.current = TextListTakeFirst(ts.queue);
    HPS hps = WinGetPS(hwnd);
    POINTL box[TXTBOX_COUNT] {};
    GpiQueryTextBox(hps, tsLength(ts.current), ts.current, TXTBOX_COUNT, box);
    ts.textWidth = box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x;
    FONTMETRICS metrics {};
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    ts.baseline = metrics.lMaxDescender;
    WinReleasePS(hps);
    ts.offset = 0;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    WinStartTimer(tsAnchor(hwnd), hwnd, TS_STEP_TIMER, TS_STEP_MS);
    return 0;
}

MRESULT tsAddText(HWND hwnd, TSDATA& ts, PCSZ text)
{
    TextListAppend(ts.queue, text);   // a text that cannot be stored is dropped
    WinSendMsg(hwnd, TSM_NEXTTEXT, MPVOID, MPVOID);
    return 0;
}

MRESULT tsClear(HWND hwnd, TSDATA& ts)
{
    TextListClear(ts.queue);
    TextListClear(ts.recall);
    if (ts.current) {
        WinStopTimer(tsAnchor(hwnd), hwnd, TS_STEP_TIMER);
        std::free(ts.current);
    }
    // Everything goes but the baseline; the popup menu is forgotten, not destroyed.
    LONG baseline = ts.baseline;
    ts = TSDATA {};
    ts.baseline = baseline;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// One step: 4 pixels left. The pixels shown move with the window's contents; the strip at the
// right edge, the left frame edge and the frame's ends in the strip are all that is drawn.
void tsStep(HWND hwnd, TSDATA& ts)
{
    if (!ts.current)
        return;
    RECTL window {};
    WinQueryWindowRect(hwnd, &window);
    if (ts.offset > window.xRight + ts.textWidth) {
        WinStopTimer(tsAnchor(hwnd), hwnd, TS_STEP_TIMER);
        std::free(ts.current);
        ts.current = nullptr;
        WinSendMsg(hwnd, TSM_NEXTTEXT, MPVOID, MPVOID);
        return;
    }
    ts.offset += TS_STEP_PIXELS;
    if (ts.menuOpen) {
        // The menu may cover the control, so the move is not trusted: all of it is painted.
        WinInvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    HPS hps = WinGetPS(hwnd);
    tsUseRgb(hps);
    WinScrollWindow(hwnd, -TS_STEP_PIXELS, 0, nullptr, nullptr, NULLHANDLE, nullptr, 0);
    RECTL strip { window.xRight - TS_STRIP_PIXELS, window.yBottom, window.xRight, window.yTop };
    WinFillRect(hps, &strip, TS_WHITE);
    tsDrawText(hps, ts, window.xRight, strip);
    GpiSetColor(hps, TS_FRAME);
    tsMove(hps, 0, 0);
    tsLine(hps, 0, window.yTop - 1);
    tsMove(hps, strip.xLeft, 0);
    tsLine(hps, window.xRight - 1, 0);
    tsLine(hps, window.xRight - 1, window.yTop - 1);
    tsLine(hps, strip.xLeft, window.yTop - 1);
    WinReleasePS(hps);
}

// Every 30 s; at every tenth tick the next recall text is queued, in turn.
void tsRecallTick(HWND hwnd, TSDATA& ts)
{
    if (++ts.ticks < TS_TICKS_PER_RECALL)
        return;
    ts.ticks = 0;
    if (ts.nextRecall >= ts.recall.count)
        ts.nextRecall = 0;
    if (ts.recall.count == 0)
        return;
    PCSZ text = ts.recall.items[ts.nextRecall++];
    WinSendMsg(hwnd, TSM_ADDTEXT, MPFROMP(const_cast<PSZ>(text)), MPVOID);
}

MRESULT tsTimer(HWND hwnd, TSDATA& ts, ULONG id, MPARAM mp1, MPARAM mp2)
{
    switch (id) {
    case TS_STEP_TIMER: tsStep(hwnd, ts); return 0;
    case TS_RECALL_TIMER: tsRecallTick(hwnd, ts); return 0;
    }
    return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
}

MRESULT tsPaint(HWND hwnd, const TSDATA& ts)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    tsUseRgb(hps);
    RECTL window {};
    WinQueryWindowRect(hwnd, &window);
    WinFillRect(hps, &window, TS_WHITE);
    if (ts.current)
        tsDrawText(hps, ts, window.xRight, window);
    GpiSetColor(hps, TS_FRAME);
    tsMove(hps, 0, 0);
    POINTL corner { window.xRight - 1, window.yTop - 1 };
    GpiBox(hps, DRO_OUTLINE, &corner, 0, 0);
    WinEndPaint(hps);
    return 0;
}

MRESULT tsContextMenu(HWND hwnd, TSDATA& ts)
{
    if (ts.popup)
        WinDestroyWindow(ts.popup);
    ts.popup = CtlMenuCreatePopup(hwnd, TS_MENU_ID);
    if (!ts.popup)
        return 0;
    WinSetPresParam(ts.popup, PP_FONTNAMESIZE, sizeof TS_MENU_FONT, const_cast<char*>(TS_MENU_FONT));
    for (LONG i = 0; i < ts.recall.count; ++i)
        CtlMenuInsertItem(ts.popup, static_cast<USHORT>(i), ts.recall.items[i]);
    POINTL pointer {};
    WinQueryPointerPos(HWND_DESKTOP, &pointer);
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &pointer, 1);
    ts.menuOpen = TRUE;
    WinPopupMenu(hwnd, hwnd, ts.popup, pointer.x, pointer.y, 0, TS_MENU_FLAGS);
    return 0;
}

MRESULT tsCommand(HWND hwnd, const TSDATA& ts, USHORT command)
{
    if (command < ts.recall.count)
        WinSendMsg(hwnd, TSM_ADDTEXT, MPFROMP(ts.recall.items[command]), MPVOID);
    return 0;
}

MRESULT tsCloseParent(HWND hwnd)
{
    WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
    return 0;
}

MRESULT tsDestroy(HWND hwnd, TSDATA* ts)
{
    WinStopTimer(tsAnchor(hwnd), hwnd, TS_RECALL_TIMER);
    WinStopTimer(tsAnchor(hwnd), hwnd, TS_STEP_TIMER);
    HWND popup = ts->popup;   // taken first: the clear forgets it
    WinSendMsg(hwnd, TSM_CLEAR, MPVOID, MPVOID);
    if (popup)
        WinDestroyWindow(popup);
    WinSetWindowPtr(hwnd, 0, nullptr);
    delete ts;
    return 0;
}

MRESULT EXPENTRY TextScrollWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return tsCreate(hwnd);
    TSDATA* ts = tsData(hwnd);
    if (!ts)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case TSM_ADDTEXT: return tsAddText(hwnd, *ts, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
    case TSM_NEXTTEXT: return tsNextText(hwnd, *ts);
    case TSM_CLEAR: return tsClear(hwnd, *ts);
    case TSM_ADDRECALL: TextListAppend(ts->recall, static_cast<PCSZ>(PVOIDFROMMP(mp1))); return 0;
    case WM_TIMER: return tsTimer(hwnd, *ts, SHORT1FROMMP(mp1), mp1, mp2);
    case WM_PAINT: return tsPaint(hwnd, *ts);
    case WM_CONTEXTMENU: return tsContextMenu(hwnd, *ts);
    case WM_COMMAND: return tsCommand(hwnd, *ts, SHORT1FROMMP(mp1));
    case WM_MENUEND: ts->menuOpen = FALSE; return 0;
    case WM_CLOSE: return tsCloseParent(hwnd);
    case WM_DESTROY: return tsDestroy(hwnd, ts);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

BOOL APIENTRY TextScrollRegister(HAB hab)
{
    return WinRegisterClass(hab, "TEXTSCROLLCLASS", TextScrollWndProc, CS_SIZEREDRAW, 4);
}
