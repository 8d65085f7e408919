// ColorTable.h: colour values of a presentation space. The logical table maps indices to RGB
// (16 entries by default, up to 256 once loaded); RGB mode takes values as 0x00RRGGBB. The
// special and system colours (negative values) mean the same in both modes.
#pragma once

#include "vlgpi.h"

#include <array>
#include <cstdint>
#include <optional>

namespace gpi {

constexpr int32_t GPI_COLOR_TABLE_MAX = 256;

// The RGB of a negative colour value other than CLR_DEFAULT; nothing for values below the last
// system colour and for CLR_DEFAULT, which the presentation space resolves itself.
std::optional<uint32_t> specialColorRgb(LONG value);
// The RGB of an entry of the default table (0 to 15).
uint32_t defaultTableRgb(int32_t index);

class ColorTable {
public:
    ColorTable();
    // Back to the 16 default entries in index mode.
    void reset();
    void setRgbMode() { m_rgbMode = true; }
    bool isRgbMode() const { return m_rgbMode; }
    // Loads entries from start on (index mode). False when they do not fit the table.
    bool loadConsecutive(int32_t start, const LONG* values, int32_t count);
    // Loads pairs of (index, RGB). False when an index lies outside the table.
    bool loadPairs(const LONG* pairs, int32_t count);

    // The RGB that a non-negative colour value stands for; nothing when it names no entry.
    std::optional<uint32_t> rgbOf(LONG value) const;
    // The table index nearest to an RGB value (the value itself in RGB mode).
    LONG nearestIndex(uint32_t rgb) const;

private:
    std::array<uint32_t, GPI_COLOR_TABLE_MAX> m_entries {};
    int32_t m_size = 16;
    bool m_rgbMode = false;
};

}
