// PercentBarPanel.cpp: the percent bars' panel of the demo: a bar in every placement, running
// on a timer, one without text, and a momentary button that fills a bar while it is held, with
// a static that says so and a normal button that empties the bars.
#include "CtlDemo.h"

#include <cstdio>

namespace {

constexpr LONG BARS_PANEL_WIDTH = 300;
constexpr LONG BARS_PANEL_HEIGHT = 240;
constexpr ULONG BARS_TIMER = 1;
constexpr ULONG BARS_TICK_MS = 100;

constexpr ULONG ID_TOP = 11, ID_BOTTOM = 12, ID_DEFAULT = 13, ID_PLAIN = 14, ID_LEFT = 15, ID_RIGHT = 16;
constexpr ULONG ID_HELD_BAR = 20, ID_HOLD = 21, ID_HELD_TEXT = 22, ID_EMPTY = 23;
constexpr ULONG RUNNING_BARS[] = { ID_TOP, ID_BOTTOM, ID_DEFAULT, ID_PLAIN, ID_LEFT, ID_RIGHT };

struct BarSpec {
    ULONG id;
    ULONG style;
    LONG x, y, cx, cy;
    USHORT value;
};

const BarSpec BARS[] = {
    { ID_TOP, PBS_LABELSTOP, 6, 200, 160, 34, 35 },
    { ID_BOTTOM, PBS_LABELSBOTTOM, 6, 160, 160, 34, 60 },
    { ID_DEFAULT, 0, 6, 120, 160, 34, 85 },
    { ID_PLAIN, PBS_NOTEXT, 6, 98, 160, 12, 50 },
    { ID_LEFT, PBS_LABELSLEFT, 172, 50, 62, 184, 40 },
    { ID_RIGHT, PBS_LABELSRIGHT, 236, 50, 62, 184, 70 },
    { ID_HELD_BAR, PBS_WHITELABELS, 6, 30, 160, 34, 20 },
};

void barsSetValue(HWND panel, ULONG id, USHORT value)
{
    WinSendMsg(WinWindowFromID(panel, id), PBM_SETVALUE, MPFROMSHORT(value), MPVOID);
}

USHORT barsValue(HWND panel, ULONG id) { return WinQueryWindowUShort(WinWindowFromID(panel, id), 6); }

// The running bars step on at every tick; the held one fills while its button is down.
MRESULT barsTick(HWND panel)
{
    for (ULONG id : RUNNING_BARS)
        barsSetValue(panel, id, USHORT((barsValue(panel, id) + 1) % 101));
    if (WinQueryWindowULong(panel, 0))
        barsSetValue(panel, ID_HELD_BAR, USHORT(barsValue(panel, ID_HELD_BAR) + 2));
    return 0;
}

// The momentary button commands at its press and at its release.
MRESULT barsCommand(HWND panel, USHORT id)
{
    if (id == ID_EMPTY) {
        for (const BarSpec& bar : BARS)
            barsSetValue(panel, bar.id, 0);
        return 0;
    }
    if (id != ID_HOLD)
        return 0;
    const bool held = !WinQueryWindowULong(panel, 0);
    WinSetWindowULong(panel, 0, held);
    WinSetWindowText(WinWindowFromID(panel, ID_HELD_TEXT), held ? "Filling..." : "Hold to fill");
    return 0;
}

MRESULT EXPENTRY BarsPanelProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_TIMER: return barsTick(hwnd);
    case WM_COMMAND: return barsCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_PAINT: return CtlDemoPaintPanel(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool barsPanelCreate(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>&)
{
    if (!PercentBarRegister(hab) || !CBButtonRegister(hab) || !CEStaticRegister(hab)
        || !WinRegisterClass(hab, "CtlDemoBars", BarsPanelProc, CS_SIZEREDRAW, 4))
        return false;
    HWND panel = WinCreateWindow(parent, "CtlDemoBars", "", WS_VISIBLE | WS_CLIPCHILDREN, x, y,
        BARS_PANEL_WIDTH, BARS_PANEL_HEIGHT, parent, HWND_TOP, 0, nullptr, nullptr);
    if (!panel)
        return false;
    for (const BarSpec& layout : BARS) {
        HWND bar = WinCreateWindow(panel, "PERCENTBAR", "", WS_VISIBLE | layout.style, layout.x, layout.y,
            layout.cx, layout.cy, panel, HWND_TOP, layout.id, nullptr, nullptr);
        if (!bar)
            return false;
        WinSendMsg(bar, PBM_SETVALUE, MPFROMSHORT(layout.value), MPVOID);
    }
    const ULONG strip = 0xB0C8E0;   // the default bar's scale strip in a colour of its own
    WinSetPresParam(
        WinWindowFromID(panel, ID_DEFAULT), PP_BACKGROUNDCOLOR, sizeof strip, const_cast<ULONG*>(&strip));
    WinSendMsg(WinWindowFromID(panel, ID_PLAIN), PBM_SETCOLOR, MPFROMLONG(CLR_DARKGREEN), MPVOID);
    HWND hold = WinCreateWindow(panel, "CBBUTTONCLASS", "Hold", WS_VISIBLE, 172, 10, 62, 26, panel, HWND_TOP,
        ID_HOLD, nullptr, nullptr);
    HWND empty = WinCreateWindow(panel, "CBBUTTONCLASS", "Empty", WS_VISIBLE, 236, 10, 62, 26, panel,
        HWND_TOP, ID_EMPTY, nullptr, nullptr);
    HWND text = WinCreateWindow(panel, "CEStaticClass", "Hold to fill", WS_VISIBLE | SS_TEXT | DT_LEFT, 6, 74,
        160, 16, panel, HWND_TOP, ID_HELD_TEXT, nullptr, nullptr);
    if (!hold || !empty || !text)
        return false;
    WinSendMsg(hold, CBM_SETMOMENTARY, MPFROMLONG(1), MPVOID);
    return WinStartTimer(hab, panel, BARS_TIMER, BARS_TICK_MS) != 0;
}

const bool added = CtlDemoAddPanel({ "percent bars", BARS_PANEL_WIDTH, BARS_PANEL_HEIGHT, barsPanelCreate });

}
