// GpiCore.h: what the window manager core asks of the drawing core: presentation spaces over a
// window's part of a frame surface, font metrics for dialog units, moving pixels for scrolling,
// colour values and PNG snapshots. The window manager decides what a window may touch; this
// side only draws, and never outside the clip it was given.
#pragma once

#include "Geometry.h"
#include "Surface.h"

#include "vlgpi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpi {

// The starting state of a window's presentation space. Colours are colour values as
// GpiSetColor takes them in index mode (CLR_*, SYSCLR_* or a table index); CLR_DEFAULT in the
// space then means these.
struct PSDefaults {
    std::string fontNameSize = "8.Helv";
    LONG foreground = CLR_NEUTRAL;
    LONG background = CLR_BACKGROUND;
    // An RGB value (0x00RRGGBB) that overrides foreground or background when not negative, for
    // presentation parameters given as RGB.
    int32_t foregroundRgb = -1;
    int32_t backgroundRgb = -1;
    // Parts of the clip, in target coordinates, that stay untouched (children, siblings above).
    std::vector<Rect> excluded;
};

// Opens a micro presentation space that draws into target. Its coordinates are relative to
// origin (the window's bottom-left corner in target pixels); nothing is ever drawn outside clip
// (target coordinates) nor outside the target. The target must outlive the space. Any thread;
// the space is then used by one thread at a time. Returns 0 when out of handles.
HPS openWindowPS(Surface& target, Point origin, Rect clip, const PSDefaults& defaults);
// Ends a space from openWindowPS; the handle is invalid afterwards.
void closeWindowPS(HPS hps);

// Metrics of a font, in pixels.
struct FontMetricsInfo {
    int32_t averageCharWidth = 0;     // rounded from averageWidthTenths
    int32_t averageWidthTenths = 0;   // average glyph width in tenths of a pixel
    int32_t maxBaselineExtent = 0;    // maxAscender + maxDescender
    int32_t maxAscender = 0;
    int32_t maxDescender = 0;
    int32_t internalLeading = 0;   // maxBaselineExtent - emHeight
    int32_t emHeight = 0;
    int32_t maxCharIncrement = 0;
};

// Fills out with the metrics of the font that a name such as "8.Helv" selects. Names the
// drawing core does not know select its default font; false only when no font could be loaded.
bool queryFontMetrics(std::string_view nameSize, FontMetricsInfo& out);
// The advance of text (single-byte characters) in that font, in pixels.
int32_t textWidth(std::string_view nameSize, std::string_view text);

// Moves the pixels of area (target coordinates) by (dx, dy). Pixels moved out of the area are
// dropped; the part of the area that nothing moved into keeps its old pixels.
void scrollPixels(Surface& target, Rect area, int32_t dx, int32_t dy);

// The 0x00RRGGBB value of a colour index (CLR_*, SYSCLR_* or 0 to 15), as a window's space
// shows it; 0 for values that name no colour.
uint32_t colorIndexRgb(LONG colorIndex);

// Writes area (target coordinates, clipped to the surface) of surface as an RGB PNG file, top
// row first. False when the area is empty or the file cannot be written.
bool writePng(const Surface& surface, Rect area, const std::string& path);

}
