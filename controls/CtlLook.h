// CtlLook.h: the drawing every control of this library shares: lines, fills, 3-D edges and
// text widths, on a presentation space in the window manager's colour indices (CLR_* and the
// SYSCLR_* system colours). Only the window manager's public drawing calls are used.
#pragma once

#include "vlpm.h"

#include <string_view>

namespace ctl {

// A line from (x1, y1) to (x2, y2), both ends drawn, in color; the space keeps that colour.
void ctlLine(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, LONG color);
// rect (right and top exclusive) filled with color.
void ctlFill(HPS hps, const RECTL& rect, LONG color);

enum class Edge { Raised, Sunken };
// A one-pixel edge along the inside of rect: white top and left with a dark grey bottom and
// right for Raised, the other way round for Sunken.
void ctlDrawEdge(HPS hps, const RECTL& rect, Edge edge);

// The width in pixels of text in the space's font: the x of the text box's top-right corner
// less that of its top-left one.
LONG ctlTextWidth(HPS hps, std::string_view text);

}
