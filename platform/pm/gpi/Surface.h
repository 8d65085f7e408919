// Surface.h: a bitmap of 32-bit pixels that presentation spaces draw into and display backends
// present. Pixels are 0x00RRGGBB; row 0 is the bottom row, as in the drawing coordinates.
#pragma once

#include "Geometry.h"

#include <cstdint>
#include <vector>

namespace gpi {

struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;   // width * height, bottom row first

    Surface() = default;
    Surface(int32_t w, int32_t h, uint32_t fill = 0)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill)
    {
    }
    Rect bounds() const { return { 0, 0, width, height }; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const uint32_t* row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    uint32_t* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

}
