// ColorTable.cpp: the default colours, the system colours and lookups in a logical table.
#include "ColorTable.h"

#include <algorithm>

namespace gpi {

namespace {

    constexpr std::array<uint32_t, 16> DEFAULT_TABLE = {
        0xFFFFFF,   // CLR_BACKGROUND
        0x0000FF,   // CLR_BLUE
        0xFF0000,   // CLR_RED
        0xFF00FF,   // CLR_PINK
        0x00FF00,   // CLR_GREEN
        0x00FFFF,   // CLR_CYAN
        0xFFFF00,   // CLR_YELLOW
        0x000000,   // CLR_NEUTRAL
        0x808080,   // CLR_DARKGRAY
        0x000080,   // CLR_DARKBLUE
        0x800000,   // CLR_DARKRED
        0x800080,   // CLR_DARKPINK
        0x008000,   // CLR_DARKGREEN
        0x008080,   // CLR_DARKCYAN
        0x808000,   // CLR_BROWN
        0xCCCCCC,   // CLR_PALEGRAY
    };

    // System colours from SYSCLR_HELPHILITE (-10) down to SYSCLR_SHADOWHILITEBGND (-50).
    constexpr std::array<uint32_t, 41> SYSTEM_COLORS = {
        0x008080,   // -10 help highlight
        0x000000,   // -11 help text
        0xFFFFFF,   // -12 help background
        0xCCCCCC,   // -13 application workspace
        0xCCCCCC,   // -14 inactive border
        0xFFFFCC,   // -15 active border
        0xFFFFFF,   // -16 title text
        0x000000,   // -17 window text
        0x000000,   // -18 menu text
        0x000000,   // -19 window frame
        0xFFFFFF,   // -20 window
        0xCCCCCC,   // -21 menu
        0xCCCCCC,   // -22 inactive title
        0x000080,   // -23 active title
        0x808080,   // -24 desktop background
        0xCCCCCC,   // -25 scroll bar
        0x000000,   // -26 static text
        0x000000,   // -27 output text
        0xFFFFFF,   // -28 active title text
        0x808080,   // -29 inactive title text
        0x000080,   // -30 active title text background
        0xCCCCCC,   // -31 inactive title text background
        0x808080,   // -32 highlight background
        0xFFFFFF,   // -33 highlight foreground
        0xCCCCCC,   // -34 dialog background
        0x000000,   // -35 icon text
        0x808080,   // -36 shadow
        0xCCCCCC,   // -37 title bottom
        0x000000,   // -38 default button border
        0x808080,   // -39 button dark
        0xCCCCCC,   // -40 button middle
        0xFFFFFF,   // -41 button light
        0xCCCCCC,   // -42 field background
        0xFFFFFF,   // -43 page background
        0x808080,   // -44 menu highlight background
        0xFFFFFF,   // -45 menu highlight
        0x808080,   // -46 disabled menu text
        0xFFFFFF,   // -47 entry field
        0x808080,   // -48 shadow text
        0xFFFFFF,   // -49 shadow highlight foreground
        0x808080,   // -50 shadow highlight background
    };

    int32_t colorDistance(uint32_t a, uint32_t b)
    {
        int32_t dr = int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF);
        int32_t dg = int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF);
        int32_t db = int32_t(a & 0xFF) - int32_t(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    }

}

std::optional<uint32_t> specialColorRgb(LONG value)
{
    switch (value) {
    case CLR_WHITE: return 0xFFFFFF;
    case CLR_BLACK: return 0x000000;
    case CLR_TRUE: return 0xFFFFFF;
    case CLR_FALSE: return 0x000000;
    }
    if (value <= SYSCLR_HELPHILITE && value >= SYSCLR_SHADOWHILITEBGND)
        return SYSTEM_COLORS[size_t(SYSCLR_HELPHILITE - value)];
    return std::nullopt;
}

uint32_t defaultTableRgb(int32_t index) { return DEFAULT_TABLE[size_t(index) & 15]; }

ColorTable::ColorTable() { reset(); }

void ColorTable::reset()
{
    m_entries.fill(0);
    std::copy(DEFAULT_TABLE.begin(), DEFAULT_TABLE.end(), m_entries.begin());
    m_size = 16;
    m_rgbMode = false;
}

bool ColorTable::loadConsecutive(int32_t start, const LONG* values, int32_t count)
{
    if (start < 0 || count < 0 || start > GPI_COLOR_TABLE_MAX - count)
        return false;
    for (int32_t i = 0; i < count; ++i)
        m_entries[size_t(start + i)] = uint32_t(values[i]) & 0xFFFFFF;
    m_size = std::max(m_size, start + count);
    m_rgbMode = false;
    return true;
}

bool ColorTable::loadPairs(const LONG* pairs, int32_t count)
{
    if (count < 0 || count % 2 != 0)
        return false;
    for (int32_t i = 0; i < count; i += 2)
        if (pairs[i] < 0 || pairs[i] >= GPI_COLOR_TABLE_MAX)
            return false;
    for (int32_t i = 0; i < count; i += 2) {
        m_entries[size_t(pairs[i])] = uint32_t(pairs[i + 1]) & 0xFFFFFF;
        m_size = std::max(m_size, int32_t(pairs[i]) + 1);
    }
    m_rgbMode = false;
    return true;
}

std::optional<uint32_t> ColorTable::rgbOf(LONG value) const
{
    if (value < 0)
        return std::nullopt;
    if (m_rgbMode)
        return value <= 0xFFFFFF ? std::optional<uint32_t>(uint32_t(value)) : std::nullopt;
    if (value >= m_size)
        return std::nullopt;
    return m_entries[size_t(value)];
}

LONG ColorTable::nearestIndex(uint32_t rgb) const
{
    rgb &= 0xFFFFFF;
    if (m_rgbMode)
        return LONG(rgb);
    LONG best = 0;
    int32_t bestDistance = colorDistance(rgb, m_entries[0]);
    for (int32_t i = 1; i < m_size && bestDistance > 0; ++i) {
        int32_t distance = colorDistance(rgb, m_entries[size_t(i)]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}
