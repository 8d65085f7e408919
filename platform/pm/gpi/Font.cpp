// Font.cpp: font name resolution and glyph rendering through FreeType. The fonts are the
// 100 dpi bitmap fonts of the X11 font packages, opened directly; their ascent, descent and
// average width come from the fonts' own properties rather than from scaled outlines.
#include "Font.h"

#include "vlcodepage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

namespace gpi {

namespace {

    // Turns a font name into a rendered font in three stages. chooseFontFile parses the name and
    // builds a file path without touching the disk, Font::load opens that file and copies glyphs
    // and metrics out of FreeType, and Font::forName joins the two behind a pair of caches, one
    // keyed by the name asked for and one by file path. The caches, the FreeType handle and their
    // lock sit in one process-wide object. Font::load reads that object without locking, so it
    // must run only while forName holds the lock.
    constexpr const char* FONT_DIRECTORY = "/usr/share/fonts/X11/100dpi/";
    constexpr std::string_view DEFAULT_FONT_NAME = "8.Helv";
    constexpr int32_t FONT_SIZES[] = { 8, 10, 12, 14, 18, 24 };

    std::string lowered(std::string_view text)
    {
        std::string out(text);
        for (char& c : out)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    bool hasWord(const std::string& text, std::string_view word)
    {
        return text.find(word) != std::string::npos;
    }

    // A tie keeps the smaller size, because the list ascends and only a strictly closer size
    // replaces the best: 9 gives 8, 16 gives 14 and 99 gives 24.
    int32_t nearestSize(int32_t wanted)
    {
        int32_t best = FONT_SIZES[0];
        for (int32_t size : FONT_SIZES)
            if (std::abs(size - wanted) < std::abs(best - wanted))
                best = size;
        return best;
    }

    // A property that the face lacks, or that holds something other than a number, yields the
    // fallback.
    int32_t bdfInteger(FT_Face face, const char* name, int32_t fallback)
    {
        BDF_PropertyRec property;
        if (FT_Get_BDF_Property(face, name, &property) != 0)
            return fallback;
        if (property.type == BDF_PROPERTY_TYPE_INTEGER)
            return property.u.integer;
        if (property.type == BDF_PROPERTY_TYPE_CARDINAL)
            return int32_t(property.u.cardinal);
        return fallback;
    }

    // byPath owns the fonts and byName only points at them. No entry is ever removed, so the
    // pointers forName hands out stay valid as long as this object exists.
    struct FontLibrary {
        std::mutex lock;
        FT_Library library = nullptr;
        bool initialised = false;
        std::map<std::string, std::unique_ptr<Font>, std::less<>> byPath;
        std::map<std::string, const Font*, std::less<>> byName;
    };

    FontLibrary& fontLibrary()
    {
        static FontLibrary instance;
        return instance;
    }

}

FontChoice chooseFontFile(std::string_view nameSize)
{
    // "<points>.<face>[.<attribute>...]"; a missing or bad size counts as 8 points.
    int32_t points = 8;
    std::string_view rest = nameSize;
    size_t dot = nameSize.find('.');
    if (dot != std::string_view::npos) {
        int32_t parsed = 0;
        auto [end, error] = std::from_chars(nameSize.data(), nameSize.data() + dot, parsed);
        // The number must fill the whole part before the dot, so "12pt.Helv" counts as 8 points.
        if (error == std::errc() && end == nameSize.data() + dot && parsed > 0)
            points = parsed;
        rest = nameSize.substr(dot + 1);
    }
    std::string face = lowered(rest);
    // A face that none of the tests below recognises keeps this family at the size asked for:
    // "12.Foo" ends up as helvR12.
    std::string family = "helv";
    std::string faceName = "Helv";
    bool bold = hasWord(face, "bold");
    bool italic = hasWord(face, "italic") || hasWord(face, "oblique");
    if (hasWord(face, "courier") || hasWord(face, "monospaced") || hasWord(face, "vio")) {
        family = "cour";
        faceName = "Courier";
    } else if (hasWord(face, "tms") || hasWord(face, "times") || hasWord(face, "roman")) {
        family = "tim";
        faceName = "Tms Rmn";
    } else if (hasWord(face, "system proportional")) {
        bold = true;
        faceName = "System Proportional";
    }
    int32_t size = nearestSize(points);
    // Times slants are italics ("I"), the others obliques ("O").
    std::string slant = italic ? (family == "tim" ? "I" : "O") : "";
    std::string style = bold ? "B" + slant : (italic ? slant : "R");
    char sizeText[4];
    // File names carry two digits, so 8 becomes "08"; every size nearestSize can return is below
    // 100. "10.Courier.Bold.Italic" thus resolves to courBO10.pcf.gz.
    sizeText[0] = char('0' + size / 10);
    sizeText[1] = char('0' + size % 10);
    sizeText[2] = 0;
    FontChoice choice;
    choice.path = std::string(FONT_DIRECTORY) + family + style + sizeText + ".pcf.gz";
    choice.faceName = faceName;
    choice.pointSize = size;
    return choice;
}

const Font* Font::forName(std::string_view nameSize)
{
    FontLibrary& fonts = fontLibrary();
    std::lock_guard guard(fonts.lock);
    if (auto known = fonts.byName.find(nameSize); known != fonts.byName.end())
        return known->second;
    if (!fonts.initialised) {
        // Set before the attempt, so a failed FreeType start is not repeated and later calls
        // return null.
        fonts.initialised = true;
        if (FT_Init_FreeType(&fonts.library) != 0)
            fonts.library = nullptr;
    }
    if (!fonts.library)
        return nullptr;
    const Font* chosen = nullptr;
    // The default name is tried only when the first file cannot be loaded. Names that resolve to a
    // file already loaded reuse it: "9.Helv" and "8.Helv" share one Font.
    for (std::string_view name : { nameSize, DEFAULT_FONT_NAME }) {
        FontChoice choice = chooseFontFile(name);
        if (auto loaded = fonts.byPath.find(choice.path); loaded != fonts.byPath.end()) {
            chosen = loaded->second.get();
            break;
        }
        auto font = std::make_unique<Font>();
        font->m_faceName = choice.faceName;
        font->m_pointSize = choice.pointSize;
        if (font->load(choice.path)) {
            chosen = font.get();
            fonts.byPath.emplace(choice.path, std::move(font));
            break;
        }
    }
    // A name that fell back to the default is remembered under its own spelling. A complete
    // failure is not, so the next call tries the files again.
    if (chosen)
        fonts.byName.emplace(std::string(nameSize), chosen);
    return chosen;
}

// Fails when the file cannot be opened, its first fixed size cannot be selected, or no glyph gives
// a positive advance. forName then discards the partly filled object.
bool Font::load(const std::string& path)
{
    FT_Face face = nullptr;
    if (FT_New_Face(fontLibrary().library, path.c_str(), 0, &face) != 0)
        return false;
    // Closes the face on every return path, so nothing kept in the Font may point into it.
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> owner(face, &FT_Done_Face);
    if (face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) != 0)
        return false;
    int32_t pixelSize = face->num_fixed_sizes > 0 ? int32_t(face->available_sizes[0].height) : 0;
    pixelSize = bdfInteger(face, "PIXEL_SIZE", pixelSize);
    // FreeType counts in 1/64 pixel and gives the descender as negative below the baseline: 704
    // becomes an ascent of 11, -192 a descent of 3.
    int32_t ascent = bdfInteger(face, "FONT_ASCENT", int32_t(face->size->metrics.ascender >> 6));
    int32_t descent = bdfInteger(face, "FONT_DESCENT", int32_t(-(face->size->metrics.descender >> 6)));

    int32_t maxAdvance = 0;
    int64_t widthSum = 0;
    int32_t widthCount = 0;
    // Glyphs are kept by code-page byte and looked up by the character's Unicode code point.
    for (int code = 0; code < 256; ++code) {
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(VlCodePageToUnicode(uint8_t(code))));
        // Index 0 means the face has no such character. Its entry keeps a zero advance, which the
        // pass after this loop replaces.
        if (index == 0)
            continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        Glyph& glyph = m_glyphs[size_t(code)];
        glyph.advance = int32_t((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int32_t(slot->bitmap.width);
        glyph.height = int32_t(slot->bitmap.rows);
        // The slot is overwritten by the next FT_Load_Glyph, so the pixels are copied out.
        glyph.coverage.assign(size_t(glyph.width) * size_t(glyph.height), 0);
        for (int32_t row = 0; row < glyph.height; ++row) {
            // Rows can be padded, so the step between them is the pitch and not the width.
            const uint8_t* source = slot->bitmap.buffer + ptrdiff_t(row) * slot->bitmap.pitch;
            for (int32_t column = 0; column < glyph.width; ++column) {
                // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: column
                // 10 is bit 5 of byte 1.
                uint8_t value = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                    ? ((source[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0)
                    : source[column];
                glyph.coverage[size_t(row) * size_t(glyph.width) + size_t(column)] = value;
            }
        }
        maxAdvance = std::max(maxAdvance, glyph.advance);
        if (code >= 0x20) {
            widthSum += glyph.advance;
            ++widthCount;
        }
    }
    // Characters the font lacks (control characters among them) take the space of a blank.
    int32_t blank = m_glyphs[' '].advance;
    for (Glyph& glyph : m_glyphs)
        if (glyph.advance == 0 && glyph.coverage.empty())
            glyph.advance = blank;

    // Advances adding up to 1400 over 224 glyphs give 62 tenths, which the rounding below turns
    // into 6 pixels; 65 tenths would give 7.
    int32_t averageTenths = widthCount ? int32_t(widthSum * 10 / widthCount) : blank * 10;
    averageTenths = bdfInteger(face, "AVERAGE_WIDTH", averageTenths);
    m_metrics.averageWidthTenths = averageTenths;
    m_metrics.averageCharWidth = (averageTenths + 5) / 10;
    m_metrics.maxAscender = ascent;
    m_metrics.maxDescender = descent;
    m_metrics.maxBaselineExtent = ascent + descent;
    // The em never exceeds the baseline extent, so the internal leading is never negative.
    m_metrics.emHeight = pixelSize > 0 ? std::min(pixelSize, ascent + descent) : ascent + descent;
    // For a pixel size of 11, an ascent of 11 and a descent of 3, the extent is 14, the em 11 and
    // this leading 3.
    m_metrics.internalLeading = m_metrics.maxBaselineExtent - m_metrics.emHeight;
    m_metrics.maxCharIncrement = maxAdvance;
    return blank > 0 || maxAdvance > 0;
}

int32_t Font::textWidth(std::string_view text) const
{
    int32_t width = 0;
    // Without the unsigned cast, bytes above 0x7F could turn into negative indices where char is
    // signed.
    for (char c : text)
        width += m_glyphs[static_cast<uint8_t>(c)].advance;
    return width;
}

}
