// GpiTestSupport.h: a window presentation space over a small surface, and pictures of its
// pixels as rows of characters, top row first, so a test shows what it expects.
#pragma once

#include "GpiCore.h"

#include <map>
#include <string>
#include <vector>

struct WindowSpace {
    explicit WindowSpace(int32_t width, int32_t height, gpi::Rect clip = { -100000, -100000, 100000, 100000 },
        gpi::Point origin = {}, const gpi::PSDefaults& defaults = {})
        : surface(width, height, 0xFFFFFF)
        , hps(gpi::openWindowPS(surface, origin, clip, defaults))
    {
    }
    ~WindowSpace() { gpi::closeWindowPS(hps); }
    WindowSpace(const WindowSpace&) = delete;
    WindowSpace& operator=(const WindowSpace&) = delete;

    gpi::Surface surface;
    HPS hps;
};

// '.' white, '#' black, other colours by legend, '?' for any colour not named.
inline std::vector<std::string> Picture(
    const gpi::Surface& surface, const std::map<uint32_t, char>& legend = {})
{
    std::vector<std::string> rows;
    for (int32_t y = surface.height - 1; y >= 0; --y) {
        std::string row;
        for (int32_t x = 0; x < surface.width; ++x) {
            uint32_t pixel = surface.at(x, y);
            auto named = legend.find(pixel);
            row += named != legend.end() ? named->second : pixel == 0xFFFFFF ? '.' : pixel == 0 ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The smallest rectangle holding every pixel that is not white; empty when there is none.
inline gpi::Rect InkBounds(const gpi::Surface& surface)
{
    gpi::Rect ink;
    for (int32_t y = 0; y < surface.height; ++y)
        for (int32_t x = 0; x < surface.width; ++x)
            if (surface.at(x, y) != 0xFFFFFF)
                ink = ink.unitedWith({ x, y, x + 1, y + 1 });
    return ink;
}
