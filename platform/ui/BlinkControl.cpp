// BlinkControl.cpp: UIBLINKCLASS, a row of lamps in a sunken well. While working, one lamp
// runs to and fro on a timer; done lights them all green, failed all red. The control draws
// the same whether enabled or not, as the start-up dialogs disable it.
#include "vlgpi.h"
#include "vlpm.h"
#include "vlui.h"

#include <algorithm>

namespace {

// Byte offsets into the window's own storage. Each value is a ULONG of 4 bytes, so the two fill
// exactly what UIRegisterBlinkClass reserves; a third value needs a larger reservation there.
constexpr LONG BLW_STATE = 0;   // one of the BlinkState values
constexpr LONG BLW_PHASE = 4;   // animation step while working
constexpr ULONG BL_TIMER = 1;
constexpr ULONG BL_STEP_MS = 120;
constexpr LONG BL_LAMPS = 8;
constexpr LONG BL_GAP = 2;

constexpr LONG BL_WELL = 0x404040;
constexpr LONG BL_DARK_LAMP = 0x2A3A2A;
constexpr LONG BL_GREEN = 0x20E020;
constexpr LONG BL_DIM_GREEN = 0x188018;
constexpr LONG BL_RED = 0xE02020;

enum class BlinkState : ULONG { Idle, Working, Done, Failed };

// The lamp lit at a step: 0, 1, ..., n-1, n-2, ..., 1, then again.
LONG blLitLamp(ULONG phase)
{
    // The end lamps are not repeated, so 8 lamps make a cycle of 14 steps: step 7 lights lamp 7,
    // step 8 lamp 14 - 8 = 6, step 13 lamp 1, and step 14 lamp 0 again.
    ULONG cycle = 2 * (BL_LAMPS - 1);
    ULONG at = phase % cycle;
    return static_cast<LONG>(at < BL_LAMPS ? at : cycle - at);
}

LONG blLampColor(BlinkState state, LONG lamp, ULONG phase)
{
    switch (state) {
    case BlinkState::Done: return BL_GREEN;
    case BlinkState::Failed: return BL_RED;
    case BlinkState::Working: {
        // The lamps beside the lit one glow dimly: with lamp 3 lit, 2 and 4 are dim and the rest
        // dark.
        LONG distance = std::abs(lamp - blLitLamp(phase));
        return distance == 0 ? BL_GREEN : (distance == 1 ? BL_DIM_GREEN : BL_DARK_LAMP);
    }
    default: return BL_DARK_LAMP;
    }
}

// The rectangle is taken by value so that callers can pass a braced one, while WinFillRect still
// gets an address.
void blFill(HPS hps, RECTL rect, LONG color) { WinFillRect(hps, &rect, color); }

void blDraw(HPS hps, const RECTL& rect, BlinkState state, ULONG phase)
{
    // The well covers the whole rectangle, so it must be painted before the edges and lamps.
    blFill(hps, rect, BL_WELL);
    // A sunken edge: dark above and left, white below and right.
    blFill(hps, { rect.xLeft, rect.yTop - 1, rect.xRight, rect.yTop }, 0x808080);
    blFill(hps, { rect.xLeft, rect.yBottom, rect.xLeft + 1, rect.yTop }, 0x808080);
    blFill(hps, { rect.xLeft, rect.yBottom, rect.xRight, rect.yBottom + 1 }, 0xFFFFFF);
    blFill(hps, { rect.xRight - 1, rect.yBottom, rect.xRight, rect.yTop }, 0xFFFFFF);
    // For a width of 200, inner is 196, lampWidth 196 / 8 - 2 = 22 and used 8 * 24 - 2 = 190. The
    // first lamp then starts at 3 + 2 = 5 and the last ends at 195, which leaves 5 on both sides.
    LONG inner = rect.xRight - rect.xLeft - 2 - BL_GAP;
    // The minimum of 1 keeps a very narrow window from giving lamps a zero or negative width.
    LONG lampWidth = std::max<LONG>(1, inner / BL_LAMPS - BL_GAP);
    LONG used = BL_LAMPS * (lampWidth + BL_GAP) - BL_GAP;
    LONG x = rect.xLeft + 1 + BL_GAP + (inner - BL_GAP - used) / 2;
    RECTL lampRow { 0, rect.yBottom + 1 + BL_GAP, 0, rect.yTop - 1 - BL_GAP };
    for (LONG lamp = 0; lamp < BL_LAMPS; ++lamp) {
        lampRow.xLeft = x;
        lampRow.xRight = x + lampWidth;
        blFill(hps, lampRow, blLampColor(state, lamp, phase));
        x += lampWidth + BL_GAP;
    }
}

BlinkState blState(HWND hwnd) { return static_cast<BlinkState>(WinQueryWindowULong(hwnd, BLW_STATE)); }

MRESULT blPaint(HWND hwnd)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    // Switches the presentation space to RGB, so that the colour constants are read as 0xRRGGBB
    // and not as colour indexes.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    blDraw(hps, rect, blState(hwnd), WinQueryWindowULong(hwnd, BLW_PHASE));
    WinEndPaint(hps);
    return 0;
}

MRESULT blSetState(HWND hwnd, BlinkState state)
{
    HAB hab = WinQueryAnchorBlock(hwnd);
    WinSetWindowULong(hwnd, BLW_STATE, static_cast<ULONG>(state));
    // Each change of state restarts the animation, so a new run begins at lamp 0.
    WinSetWindowULong(hwnd, BLW_PHASE, 0);
    if (state == BlinkState::Working)
        WinStartTimer(hab, hwnd, BL_TIMER, BL_STEP_MS);
    else
        WinStopTimer(hab, hwnd, BL_TIMER);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

MRESULT blTimer(HWND hwnd, ULONG id, MPARAM mp1, MPARAM mp2)
{
    if (id != BL_TIMER)
        return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
    // A timer message may already be queued when the timer is stopped; it is dropped here.
    if (blState(hwnd) != BlinkState::Working)
        return 0;
    WinSetWindowULong(hwnd, BLW_PHASE, WinQueryWindowULong(hwnd, BLW_PHASE) + 1);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

MRESULT blDestroy(HWND hwnd)
{
    // The window can be destroyed while still working, with its timer running.
    WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, BL_TIMER);
    return 0;
}

MRESULT EXPENTRY BlinkWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: return blPaint(hwnd);
    // The timer's number is in the low 16 bits of mp1.
    case WM_TIMER: return blTimer(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
    case WM_DESTROY: return blDestroy(hwnd);
    case UIBM_WORKING: return blSetState(hwnd, BlinkState::Working);
    case UIBM_DONE: return blSetState(hwnd, BlinkState::Done);
    case UIBM_FAILED: return blSetState(hwnd, BlinkState::Failed);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

BOOL APIENTRY UIRegisterBlinkClass(HAB hab)
{
    // CS_SIZEREDRAW repaints the whole window on a resize, which is needed because every lamp's
    // place depends on the full width.
    return WinRegisterClass(hab, UIBLINKCLASS, BlinkWndProc, CS_SIZEREDRAW, 2 * sizeof(ULONG));
}
