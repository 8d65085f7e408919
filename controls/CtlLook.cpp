// CtlLook.cpp: lines, fills, 3-D edges and text widths for the controls, over the window
// manager's public drawing calls.
#include "CtlLook.h"

#include <limits>

namespace ctl {

// Thin wrappers that let callers pass constant rectangles and string views to drawing calls taking
// writable pointers, hence the local copies and the const_cast.
void ctlLine(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, LONG color)
{
    GpiSetColor(hps, color);
    POINTL from { x1, y1 };
    POINTL to { x2, y2 };
    GpiMove(hps, &from);
    GpiLine(hps, &to);
}

void ctlFill(HPS hps, const RECTL& rect, LONG color)
{
    RECTL box = rect;
    WinFillRect(hps, &box, color);
}

void ctlDrawEdge(HPS hps, const RECTL& rect, Edge edge)
{
    RECTL box = rect;
    ULONG how = edge == Edge::Raised ? DB_RAISED : DB_DEPRESSED;
    WinDrawBorder(hps, &box, 1, 1, CLR_DARKGRAY, CLR_WHITE, how);
}

LONG ctlTextWidth(HPS hps, std::string_view text)
{
    // Empty text needs no query; a failed query gives 0 too, so callers can't tell the two apart.
    if (text.empty())
        return 0;
    POINTL box[TXTBOX_COUNT] {};
    constexpr LONG LONGEST = std::numeric_limits<LONG>::max();
    // The call takes a signed length, so longer text is measured only up to LONGEST.
    LONG length = text.size() > LONGEST ? LONGEST : static_cast<LONG>(text.size());
    if (!GpiQueryTextBox(hps, length, const_cast<PCH>(text.data()), TXTBOX_COUNT, box))
        return 0;
    return box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
}

}
