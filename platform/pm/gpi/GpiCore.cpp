// GpiCore.cpp: the handle tables and what the window manager core calls directly: window
// spaces, font metrics, scrolling pixels and colour values.
#include "GpiCore.h"

#include "ColorTable.h"
#include "Font.h"
#include "Handles.h"

#include <cstring>

namespace gpi {

// Holds the process-wide handle tables and the calls that work without a GPI entry point. The
// tables are function-local statics, built on first use, so they are ready even for code that runs
// during static initialisation. Window spaces are opened and closed here as entries of the same
// table that holds memory spaces.
HandleTable<PresentationSpace>& PresentationSpaces()
{
    static HandleTable<PresentationSpace> table(0x50000000);
    return table;
}

HandleTable<DeviceContext>& DeviceContexts()
{
    static HandleTable<DeviceContext> table(0x44000000);
    return table;
}

HandleTable<Bitmap>& Bitmaps()
{
    static HandleTable<Bitmap> table(0x42000000);
    return table;
}

HPS openWindowPS(Surface& target, Point origin, Rect clip, const PSDefaults& defaults)
{
    return PresentationSpaces().add(std::make_unique<PresentationSpace>(target, origin, clip, defaults));
}

void closeWindowPS(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    // A memory space's handle is ignored; GpiDestroyPS makes the opposite check.
    if (space && space->kind() == PSKind::Window)
        PresentationSpaces().remove(hps);
}

bool queryFontMetrics(std::string_view nameSize, FontMetricsInfo& out)
{
    // out is left untouched when no font can be loaded.
    const Font* font = Font::forName(nameSize);
    if (!font)
        return false;
    out = font->metrics();
    return true;
}

int32_t textWidth(std::string_view nameSize, std::string_view text)
{
    const Font* font = Font::forName(nameSize);
    return font ? font->textWidth(text) : 0;
}

void scrollPixels(Surface& target, Rect area, int32_t dx, int32_t dy)
{
    area = area.intersectedWith(target.bounds());
    // Each destination pixel has its source inside area, so the copy stays within the surface. A
    // shift as large as the area leaves nothing to copy.
    Rect destination = area.offsetBy(dx, dy).intersectedWith(area);
    if (destination.isEmpty() || (dx == 0 && dy == 0))
        return;
    const size_t rowPixels = size_t(destination.width());
    // Rows are copied in the order that never reads a row already overwritten.
    auto copyRow = [&](int32_t y) {
        // memmove is needed because source and destination overlap within a row when only dx
        // moves.
        std::memmove(&target.at(destination.left, y), &target.at(destination.left - dx, y - dy),
            rowPixels * sizeof(uint32_t));
    };
    // Moving up by 10 in rows 0 to 49 copies row 39 to 49 first and row 0 to 10 last.
    if (dy > 0)
        for (int32_t y = destination.top - 1; y >= destination.bottom; --y)
            copyRow(y);
    else
        for (int32_t y = destination.bottom; y < destination.top; ++y)
            copyRow(y);
}

uint32_t colorIndexRgb(LONG colorIndex)
{
    if (colorIndex < 0)
        return specialColorRgb(colorIndex).value_or(0);
    // The default table ends at 15, so larger indices must not reach the lookup.
    return colorIndex < 16 ? defaultTableRgb(colorIndex) : 0;
}

}
