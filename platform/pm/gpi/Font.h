// Font.h: the fonts that presentation spaces draw text in. A font name such as "8.Helv" (point
// size, face, optional ".Bold"/".Italic") resolves to one fixed bitmap font file, so metrics
// are the same on every machine. Every glyph of the single-byte character set is rendered once,
// when the font is first asked for; afterwards a Font is read-only and any thread may use it.
#pragma once

#include "GpiCore.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpi {

struct Glyph {
    int32_t advance = 0;
    int32_t left = 0;   // offset of the bitmap's left column from the pen
    int32_t top = 0;    // offset of the bitmap's top row above the baseline
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;   // width * height, top row first, 0 (none) to 255 (full)
};

class Font {
public:
    // The font a name selects, loaded on first use; names it does not know select the default
    // font ("8.Helv"). Null only when not even that font file can be read.
    static const Font* forName(std::string_view nameSize);

    const FontMetricsInfo& metrics() const { return m_metrics; }
    const std::string& faceName() const { return m_faceName; }
    int32_t pointSize() const { return m_pointSize; }
    const Glyph& glyph(uint8_t code) const { return m_glyphs[code]; }
    int32_t textWidth(std::string_view text) const;

private:
    bool load(const std::string& path);

    FontMetricsInfo m_metrics;
    std::string m_faceName;
    int32_t m_pointSize = 0;
    std::array<Glyph, 256> m_glyphs;
};

// The file and face a font name resolves to, as (path, face name, point size).
struct FontChoice {
    std::string path;
    std::string faceName;
    int32_t pointSize = 0;
};
FontChoice chooseFontFile(std::string_view nameSize);

}
