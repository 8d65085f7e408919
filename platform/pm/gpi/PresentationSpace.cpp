// PresentationSpace.cpp: colour resolution, the clip region and the pixel work of every
// primitive: fills, patterns, lines, boxes with rounded corners, text and blits.
#include "PresentationSpace.h"

#include "Bitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gpi {

namespace {

    // The clip region is a list of disjoint rectangles inside the target surface, and drawing
    // means shifting the input by m_origin, cutting it against each rectangle and writing the
    // pixels left over. Because the rectangles do not overlap, one fill, glyph or blit meets a
    // pixel only once, which matters where the old pixel is read, as in blending and raster
    // operations. Colours are kept as the values callers set and turned into RGB when something is
    // drawn. A memory space has no target and an empty clip until selectBitmap supplies them, so
    // the primitives test m_target first.
    void subtractRect(const Rect& from, const Rect& cut, std::vector<Rect>& out)
    {
        Rect common = from.intersectedWith(cut);
        if (common.isEmpty()) {
            out.push_back(from);
            return;
        }
        // The strips below and above take the full width, and the side pieces only the rows of the
        // cut, so the pieces never overlap. Cutting {3, 3, 6, 6} out of {0, 0, 10, 10} leaves {0,
        // 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6} and {6, 3, 10, 6}. A cut that covers everything
        // leaves no piece.
        if (from.bottom < common.bottom)
            out.push_back({ from.left, from.bottom, from.right, common.bottom });
        if (common.top < from.top)
            out.push_back({ from.left, common.top, from.right, from.top });
        if (from.left < common.left)
            out.push_back({ from.left, common.bottom, common.left, common.top });
        if (common.right < from.right)
            out.push_back({ common.right, common.bottom, from.right, common.top });
    }

    // Weighted mean of each 8-bit channel, with alpha from 0 to 255; adding 127 rounds to the
    // nearest value. Channel 100 under 200 at alpha 128 gives (12700 + 25600 + 127) / 255 = 150.
    // The top byte of the result is zero.
    uint32_t blend(uint32_t under, uint32_t over, uint32_t alpha)
    {
        uint32_t result = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            uint32_t a = (under >> shift) & 0xFF;
            uint32_t b = (over >> shift) & 0xFF;
            result |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
        }
        return result;
    }

    // Bit (4p + 2s + d) of the raster operation gives the result bit for pattern p, source s,
    // target d; applied to all 24 colour bits at once.
    uint32_t applyRop(LONG rop, uint32_t pattern, uint32_t source, uint32_t target)
    {
        if (rop == ROP_SRCCOPY)
            return source;
        uint32_t result = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // Each set bit adds the pixels where p, s and d have exactly that combination. For
            // 0x66, bits 1, 2, 5 and 6 are set: source and target differ in all four, whatever the
            // pattern, so the result is source XOR target.
            if (!(rop & (1 << bit)))
                continue;
            uint32_t p = (bit & 4) ? pattern : ~pattern;
            uint32_t s = (bit & 2) ? source : ~source;
            uint32_t d = (bit & 1) ? target : ~target;
            result |= p & s & d;
        }
        // The complements above also set the top byte, which is no part of the colour.
        return result & 0xFFFFFF;
    }

    // Takes target coordinates, so the checkerboards of neighbouring areas join without a seam
    // wherever each area starts.
    bool patternBit(LONG pattern, int32_t x, int32_t y)
    {
        switch (pattern) {
        case PATSYM_HALFTONE: return ((x + y) & 1) == 0;
        case PATSYM_NOSHADE:
        case PATSYM_BLANK: return false;
        default: return true;
        }
    }

}

PresentationSpace::PresentationSpace(Surface& target, Point origin, Rect clip, const PSDefaults& defaults)
    : m_kind(PSKind::Window)
    , m_target(&target)
    , m_origin(origin)
{
    // Must come before the exclusions, which cut pieces out of the list this call creates. The
    // excluded rectangles are used unshifted, so they are in target coordinates.
    resetClip(clip);
    for (const Rect& excluded : defaults.excluded) {
        std::vector<Rect> remaining;
        for (const Rect& r : m_clip)
            subtractRect(r, excluded, remaining);
        m_clip.swap(remaining);
    }
    ColorTable defaultTable;
    // An explicit RGB value wins, then a special colour for negative values, then an entry of a
    // fresh default table; the fallback catches values that name nothing. Both defaults therefore
    // end up as usable colours, which foregroundRgb() and backgroundRgb() rely on as their last
    // resort.
    auto defaultRgb = [&](LONG value, int32_t rgb, uint32_t fallback) {
        if (rgb >= 0)
            return uint32_t(rgb) & 0xFFFFFF;
        if (value < 0)
            return specialColorRgb(value).value_or(fallback);
        return defaultTable.rgbOf(value).value_or(fallback);
    };
    m_defaultForeground = defaultRgb(defaults.foreground, defaults.foregroundRgb, 0x000000);
    m_defaultBackground = defaultRgb(defaults.background, defaults.backgroundRgb, 0xFFFFFF);
    setFont(defaults.fontNameSize);
}

PresentationSpace::PresentationSpace(HDC hdc)
    : m_kind(PSKind::Memory)
    , m_hdc(hdc)
{
    setFont("8.Helv");
}

// The space only points into the bitmap, so the bitmap must outlive its selection. Any earlier
// clipping is discarded, and selecting none leaves the clip empty, which clipComplexity() reports
// as RGN_NULL.
void PresentationSpace::selectBitmap(Bitmap* bitmap, HBITMAP handle)
{
    m_bitmap = bitmap;
    m_bitmapHandle = bitmap ? handle : NULLHANDLE;
    m_target = bitmap ? &bitmap->surface : nullptr;
    m_origin = {};
    m_clip.clear();
    if (m_target)
        resetClip(m_target->bounds());
}

// Needs a target. Limiting the clip to the surface here is what lets the drawing loops index
// pixels without bounds checks, since excludeClip() and intersectClip() can only shrink it. An
// empty result is not stored, because clipComplexity() counts the entries.
void PresentationSpace::resetClip(Rect clip)
{
    m_clip.clear();
    Rect r = clip.intersectedWith(m_target->bounds());
    if (!r.isEmpty())
        m_clip.push_back(r);
}

// CLR_DEFAULT means the foreground default here, so code that wants a background has to handle
// that value before calling.
std::optional<uint32_t> PresentationSpace::resolve(LONG value) const
{
    if (value == CLR_DEFAULT)
        return m_defaultForeground;
    if (value < 0)
        return specialColorRgb(value);
    return m_colors.rgbOf(value);
}

bool PresentationSpace::setColor(LONG value)
{
    if (!resolve(value))
        return false;
    // The value is stored unresolved, so a later change to the colour table also changes what is
    // drawn with it.
    m_color = value;
    return true;
}

bool PresentationSpace::setBackColor(LONG value)
{
    if (!resolve(value))
        return false;
    m_backColor = value;
    return true;
}

bool PresentationSpace::setBackMix(LONG mix)
{
    if (mix != BM_DEFAULT && mix != BM_OVERPAINT && mix != BM_LEAVEALONE)
        return false;
    // BM_DEFAULT is stored as what it stands for, so drawing code need only compare with
    // BM_OVERPAINT. Pattern and line type keep their default values instead, and their users must
    // allow for them.
    m_backMix = mix == BM_DEFAULT ? BM_LEAVEALONE : mix;
    return true;
}

bool PresentationSpace::setPattern(LONG pattern)
{
    switch (pattern) {
    case PATSYM_DEFAULT:
    case PATSYM_SOLID:
    case PATSYM_HALFTONE:
    case PATSYM_NOSHADE:
    case PATSYM_BLANK: m_pattern = pattern; return true;
    }
    return false;
}

bool PresentationSpace::setLineType(LONG lineType)
{
    switch (lineType) {
    case LINETYPE_DEFAULT:
    case LINETYPE_SOLID:
    case LINETYPE_DOT:
    case LINETYPE_ALTERNATE:
    case LINETYPE_INVISIBLE: m_lineType = lineType; return true;
    }
    return false;
}

// The fallback covers a value that was valid when set but no longer resolves after the colour
// table changed.
uint32_t PresentationSpace::foregroundRgb() const { return resolve(m_color).value_or(m_defaultForeground); }

uint32_t PresentationSpace::backgroundRgb() const
{
    // Tested before resolve(), which would answer with the default foreground and make the
    // background the same colour as the text.
    if (m_backColor == CLR_DEFAULT)
        return m_defaultBackground;
    return resolve(m_backColor).value_or(m_defaultBackground);
}

LONG PresentationSpace::clipComplexity() const
{
    if (m_clip.empty())
        return RGN_NULL;
    // Adjacent pieces are not merged, so two rectangles that together form a larger one still
    // count as RGN_COMPLEX.
    return m_clip.size() == 1 ? RGN_RECT : RGN_COMPLEX;
}

LONG PresentationSpace::excludeClip(Rect rect)
{
    if (!m_target)
        return RGN_NULL;
    Rect cut = rect.offsetBy(m_origin.x, m_origin.y);
    std::vector<Rect> remaining;
    // Each piece lies within the rectangle it was cut from, so the new list is as disjoint as the
    // old one. The list can grow, since a hole inside one rectangle leaves four.
    for (const Rect& r : m_clip)
        subtractRect(r, cut, remaining);
    m_clip.swap(remaining);
    return clipComplexity();
}

LONG PresentationSpace::intersectClip(Rect rect)
{
    if (!m_target)
        return RGN_NULL;
    Rect keep = rect.offsetBy(m_origin.x, m_origin.y);
    std::vector<Rect> remaining;
    for (const Rect& r : m_clip)
        if (Rect common = r.intersectedWith(keep); !common.isEmpty())
            remaining.push_back(common);
    m_clip.swap(remaining);
    return clipComplexity();
}

bool PresentationSpace::inClip(int32_t x, int32_t y) const
{
    for (const Rect& r : m_clip)
        if (r.contains({ x, y }))
            return true;
    return false;
}

void PresentationSpace::plot(int32_t x, int32_t y, uint32_t rgb)
{
    // This is the bounds check as well: clip rectangles lie within the surface, and without a
    // target there are none.
    if (inClip(x, y))
        m_target->at(x, y) = rgb;
}

void PresentationSpace::fillTarget(Rect rect, uint32_t rgb)
{
    for (const Rect& r : m_clip) {
        Rect area = r.intersectedWith(rect);
        for (int32_t y = area.bottom; y < area.top; ++y) {
            // The pointer is to column 0, so the absolute columns of the area can be added
            // directly; this relies on a row's pixels being contiguous.
            uint32_t* row = &m_target->at(0, y);
            std::fill(row + area.left, row + area.right, rgb);
        }
    }
}

void PresentationSpace::fillRect(Rect rect, uint32_t rgb)
{
    if (m_target)
        fillTarget(rect.offsetBy(m_origin.x, m_origin.y), rgb);
}

void PresentationSpace::fillArea(Rect rect)
{
    if (!m_target)
        return;
    const uint32_t foreground = foregroundRgb();
    // Solid fills need no test per pixel. Both values are checked because setPattern() stores
    // PATSYM_DEFAULT as given.
    if (m_pattern == PATSYM_DEFAULT || m_pattern == PATSYM_SOLID) {
        fillRect(rect, foreground);
        return;
    }
    const bool overpaint = m_backMix == BM_OVERPAINT;
    const uint32_t background = backgroundRgb();
    Rect device = rect.offsetBy(m_origin.x, m_origin.y);
    for (const Rect& r : m_clip) {
        Rect area = r.intersectedWith(device);
        for (int32_t y = area.bottom; y < area.top; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                // Pixels outside the pattern keep their colour unless the mix overpaints.
                // PATSYM_BLANK and PATSYM_NOSHADE thus either fill with the background or draw
                // nothing.
                if (patternBit(m_pattern, x, y))
                    m_target->at(x, y) = foreground;
                else if (overpaint)
                    m_target->at(x, y) = background;
            }
    }
}

void PresentationSpace::line(Point from, Point to)
{
    if (!m_target || m_lineType == LINETYPE_INVISIBLE)
        return;
    const uint32_t rgb = foregroundRgb();
    const bool dotted = m_lineType == LINETYPE_DOT || m_lineType == LINETYPE_ALTERNATE;
    int32_t x = from.x + m_origin.x, y = from.y + m_origin.y;
    const int32_t x1 = to.x + m_origin.x, y1 = to.y + m_origin.y;
    // Dotted lines are left out because they must skip pixels. The added 1 includes both ends: (2,
    // 5) to (6, 5) fills {2, 5, 7, 6}, five pixels.
    if (!dotted && (x == x1 || y == y1)) {
        // Straight lines are fills of one pixel's width.
        fillTarget({ std::min(x, x1), std::min(y, y1), std::max(x, x1) + 1, std::max(y, y1) + 1 }, rgb);
        return;
    }
    // A line that passes nowhere near the clip region is not walked pixel by pixel.
    Rect reach;
    for (const Rect& r : m_clip)
        reach = reach.unitedWith(r);
    // The box around the whole clip region only serves to reject; a line that passes this test is
    // still clipped at each pixel by plot().
    if (reach.intersectedWith({ std::min(x, x1), std::min(y, y1), std::max(x, x1) + 1, std::max(y, y1) + 1 })
            .isEmpty())
        return;
    // Bresenham's algorithm with dy kept negative, so one error term serves all slopes. From (0,
    // 0) to (4, 2), dx is 4, dy is -2 and the error starts at 2; the pixels are (0, 0), (1, 1),
    // (2, 1), (3, 2) and (4, 2). The 64-bit type holds differences and doublings that could
    // overflow 32 bits.
    const int64_t dx = std::abs(int64_t(x1) - x), dy = -std::abs(int64_t(y1) - y);
    const int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int64_t error = dx + dy;
    for (uint32_t step = 0;; ++step) {
        // Steps count clipped pixels too, so the dots stay in place whatever the clip. The first
        // pixel belongs to the drawn ones, the last only when its step is even.
        if (!dotted || step % 2 == 0)
            plot(x, y, rgb);
        if (x == x1 && y == y1)
            break;
        // Taken once before either update, so that both tests judge the same error and a diagonal
        // step can move x and y together.
        int64_t doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void PresentationSpace::box(
    Point corner1, Point corner2, LONG control, int32_t horizontalRound, int32_t verticalRound)
{
    if (!m_target)
        return;
    const int32_t left = std::min(corner1.x, corner2.x), right = std::max(corner1.x, corner2.x);
    const int32_t bottom = std::min(corner1.y, corner2.y), top = std::max(corner1.y, corner2.y);
    // Both corners belong to the box, hence the added 1; equal corners give a box of one pixel.
    const int32_t width = right - left + 1, height = top - bottom + 1;
    // The rounding arguments are full axes of the corner ellipse, so they are halved, and each
    // radius is capped at half the box. A width of 10 with a horizontal rounding of 30 gives rx =
    // min(15, 5) = 5. If either radius falls below 1, both become 0 and the corners are square.
    int32_t rx = std::min(std::max(horizontalRound, 0) / 2, width / 2);
    int32_t ry = std::min(std::max(verticalRound, 0) / 2, height / 2);
    if (rx < 1 || ry < 1)
        rx = ry = 0;
    // How far row r (0 = bottom row) is cut in at each end by the corner ellipses.
    auto inset = [&](int32_t r) -> int32_t {
        if (r < 0 || r >= height)
            return width;   // rows beyond the box: everything inside counts as edge
        int32_t fromEdge = std::min(r, height - 1 - r);
        // With square corners ry is 0 and every row of the box returns here, so the division below
        // never sees a zero.
        if (fromEdge >= ry)
            return 0;
        // The ellipse is measured at the middle of the row. With both radii 4, row 0 has v = 0.875
        // and half = 1.94, rounded to 2, so the cut is 2; rows 1 to 3 are cut by 1, 0 and 0.
        double v = (ry - fromEdge - 0.5) / ry;
        double half = rx * std::sqrt(std::max(0.0, 1.0 - v * v));
        return std::clamp(rx - int32_t(std::floor(half + 0.5)), 0, rx);
    };
    // The interior goes first so that the outline drawn below stays visible over it. fillArea()
    // adds the origin itself, so these are space coordinates, unlike those given to fillTarget()
    // further down.
    if (control == DRO_FILL || control == DRO_OUTLINEFILL) {
        for (int32_t r = 0; r < height; ++r) {
            int32_t cut = inset(r);
            fillArea({ left + cut, bottom + r, right - cut + 1, bottom + r + 1 });
        }
    }
    if (control == DRO_OUTLINE || control == DRO_OUTLINEFILL) {
        const uint32_t rgb = foregroundRgb();
        for (int32_t r = 0; r < height; ++r) {
            int32_t cut = inset(r);
            int32_t y = bottom + r + m_origin.y;
            int32_t rowLeft = left + cut + m_origin.x, rowRight = right - cut + m_origin.x;
            // A pixel is on the outline when a neighbouring row does not reach past it.
            int32_t neighbourCut = std::max(inset(r - 1), inset(r + 1));
            // Counts the extra pixels beyond the first at each end, which bridge the step to a
            // shorter neighbouring row. A cut of 0 beside a cut of 3 gives 2, so three pixels are
            // drawn and the curve has no gap. For the bottom and top rows inset() answers width
            // for the missing neighbour, which makes the edge span the row.
            int32_t edge = std::max(0, neighbourCut - cut - 1);
            // When the two ends meet or cross, the row is one run; this covers the top and bottom
            // rows and boxes one or two pixels wide.
            if (rowLeft + edge >= rowRight - edge) {
                fillTarget({ rowLeft, y, rowRight + 1, y + 1 }, rgb);
                continue;
            }
            fillTarget({ rowLeft, y, rowLeft + edge + 1, y + 1 }, rgb);
            fillTarget({ rowRight - edge, y, rowRight + 1, y + 1 }, rgb);
        }
    }
}

void PresentationSpace::setPel(Point p, uint32_t rgb)
{
    if (m_target)
        plot(p.x + m_origin.x, p.y + m_origin.y, rgb);
}

std::optional<uint32_t> PresentationSpace::pel(Point p) const
{
    int32_t x = p.x + m_origin.x, y = p.y + m_origin.y;
    if (!m_target || !inClip(x, y))
        return std::nullopt;
    return m_target->at(x, y);
}

Point PresentationSpace::text(Point start, std::string_view chars, uint32_t rgb, const TextOptions& options)
{
    if (!m_font)
        return start;
    // The clip narrowed for this call only; m_clip itself stays as it was. Without a target the
    // list is empty, yet the loop below still runs and the end point is still worked out.
    std::vector<Rect> regions;
    if (m_target) {
        if (options.clip) {
            Rect limit = options.clip->offsetBy(m_origin.x, m_origin.y);
            for (const Rect& r : m_clip)
                if (Rect common = r.intersectedWith(limit); !common.isEmpty())
                    regions.push_back(common);
        } else {
            regions = m_clip;
        }
    }
    const FontMetricsInfo& metrics = m_font->metrics();
    const uint32_t background = backgroundRgb();
    const bool halftone = options.look == DrawLook::Halftone;
    const int32_t baseline = start.y + m_origin.y;
    int32_t pen = start.x + m_origin.x;
    for (size_t i = 0; i < chars.size(); ++i) {
        // The cast keeps codes above 127 from turning negative where char is signed.
        const Glyph& glyph = m_font->glyph(static_cast<uint8_t>(chars[i]));
        const int32_t advance = options.increments ? options.increments[i] : glyph.advance;
        if (options.opaqueCells) {
            // The cell is as wide as the advance in use, so space added through the increments is
            // filled with background too.
            Rect cell { pen, baseline - metrics.maxDescender, pen + advance, baseline + metrics.maxAscender };
            for (const Rect& r : regions) {
                Rect area = r.intersectedWith(cell);
                for (int32_t y = area.bottom; y < area.top; ++y)
                    std::fill(
                        &m_target->at(area.left, y), &m_target->at(area.left, y) + area.width(), background);
            }
        }
        // The glyph's rows run downwards from just below its top.
        const Rect glyphRect { pen + glyph.left, baseline + glyph.top - glyph.height,
            pen + glyph.left + glyph.width, baseline + glyph.top };
        for (const Rect& r : regions) {
            Rect area = r.intersectedWith(glyphRect);
            for (int32_t y = area.bottom; y < area.top; ++y) {
                // Surface rows count upwards and glyph rows downwards. With the baseline at 100,
                // top 7 and height 10, the glyph covers y 97 to 106: y 106 reads glyph row 0 and y
                // 97 row 9. The last term skips columns cut off at the left.
                const uint8_t* coverage = glyph.coverage.data()
                    + size_t(glyphRect.top - 1 - y) * size_t(glyph.width)
                    + size_t(area.left - glyphRect.left);
                uint32_t* row = &m_target->at(0, y);
                for (int32_t x = area.left; x < area.right; ++x, ++coverage) {
                    // The coverage pointer advances in the loop header, so skipping a pixel here
                    // does not put it out of step.
                    if (halftone && ((x + y) & 1))
                        continue;
                    if (*coverage == 255)
                        row[x] = rgb;
                    else if (*coverage)
                        row[x] = blend(row[x], rgb, *coverage);
                }
            }
        }
        pen += advance;
    }
    return { pen - m_origin.x, start.y };
}

void PresentationSpace::blit(const Bitmap& source, Rect sourceRect, Rect target, LONG rop, ULONG options,
    uint32_t oneColor, uint32_t zeroColor, DrawLook look)
{
    if (!m_target || sourceRect.isEmpty() || target.isEmpty())
        return;
    // A bitmap blitted onto itself reads from a copy, so no pixel is read after it was written.
    Surface copy;
    // The whole surface is copied, not just the source rectangle, so source coordinates hold for
    // either one.
    if (&source.surface == m_target)
        copy = source.surface;
    const Surface& pixels = &source.surface == m_target ? copy : source.surface;
    const bool halftone = look == DrawLook::Halftone;
    const bool mono = source.isMonochrome();
    const int64_t sw = sourceRect.width(), sh = sourceRect.height();
    const int64_t tw = target.width(), th = target.height();
    // Source pixels are merged only when at least one direction shrinks; BBO_IGNORE drops the
    // surplus ones instead.
    const bool combine = options != BBO_IGNORE && (sw > tw || sh > th);
    // The pattern operand of the raster operation is the plain foreground colour; the pattern set
    // by setPattern() plays no part.
    const uint32_t pattern = foregroundRgb();
    auto sample = [&](int32_t sx, int32_t sy) -> std::optional<uint32_t> {
        // A position outside the bitmap yields no value, and the target pixel that wanted it is
        // left alone.
        if (sx < 0 || sy < 0 || sx >= pixels.width || sy >= pixels.height)
            return std::nullopt;
        uint32_t value = pixels.at(sx, sy);
        return mono ? (source.isOneBit(value) ? oneColor : zeroColor) : value;
    };
    // A plain copy of a colour bitmap takes each target pixel from one source pixel, found
    // through a table of source columns made once per clip rectangle.
    const bool plainCopy = rop == ROP_SRCCOPY && !halftone && !mono && !combine;
    std::vector<int32_t> columns;
    Rect device = target.offsetBy(m_origin.x, m_origin.y);
    for (const Rect& r : m_clip) {
        Rect area = r.intersectedWith(device);
        if (area.isEmpty())
            continue;
        columns.resize(size_t(area.width()));
        // Measured from the left edge of the full target, not of the clipped area, so clipping
        // does not shift the image. Stretching 4 columns over 8, offset 5 reads column 5 * 4 / 8 =
        // 2.
        for (int32_t x = area.left; x < area.right; ++x)
            columns[size_t(x - area.left)] = int32_t(sourceRect.left + int64_t(x - device.left) * sw / tw);
        for (int32_t y = area.bottom; y < area.top; ++y) {
            const int64_t ty = y - device.bottom;
            // The rows sy0 up to but excluding sy1 fall on this target row. Shrinking 10 rows to
            // 4, target row 1 starts at 10 / 4 = 2 and the next at 20 / 4 = 5, so rows 2, 3 and 4
            // are merged. The maximum keeps at least one row when only the other direction
            // shrinks.
            const int32_t sy0 = int32_t(sourceRect.bottom + ty * sh / th);
            const int32_t sy1
                = combine ? std::max(sy0 + 1, int32_t(sourceRect.bottom + (ty + 1) * sh / th)) : sy0 + 1;
            uint32_t* row = &m_target->at(0, y);
            if (plainCopy) {
                if (sy0 < 0 || sy0 >= pixels.height)
                    continue;
                const uint32_t* from = pixels.row(sy0);
                for (int32_t x = area.left; x < area.right; ++x) {
                    const int32_t sx = columns[size_t(x - area.left)];
                    if (sx >= 0 && sx < pixels.width)
                        row[x] = from[sx];
                }
                continue;
            }
            for (int32_t x = area.left; x < area.right; ++x) {
                if (halftone && ((x + y) & 1))
                    continue;
                const int64_t tx = x - device.left;
                const int32_t sx0 = columns[size_t(x - area.left)];
                const int32_t sx1
                    = combine ? std::max(sx0 + 1, int32_t(sourceRect.left + (tx + 1) * sw / tw)) : sx0 + 1;
                std::optional<uint32_t> value = sample(sx0, sy0);
                if (!value)
                    continue;
                // The first pixel is sampled again, which is harmless since AND or OR of a value
                // with itself changes nothing. Monochrome pixels are already RGB by now, so it is
                // the two colours that are combined, not the bits.
                for (int32_t sy = sy0; sy < sy1; ++sy)
                    for (int32_t sx = sx0; sx < sx1; ++sx)
                        if (auto more = sample(sx, sy))
                            value = options == BBO_AND ? (*value & *more) : (*value | *more);
                row[x] = applyRop(rop, pattern, *value, row[x]);
            }
        }
    }
}

void PresentationSpace::erase()
{
    // In RGB mode the space's own table is not consulted and entry 0 of the default table is used.
    // The fill still respects the clip region.
    if (m_target)
        fillTarget(m_target->bounds(), m_colors.isRgbMode() ? defaultTableRgb(0) : *m_colors.rgbOf(0));
}

}
