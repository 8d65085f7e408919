// WinDraw.cpp: the window manager's drawing helpers: filled rectangles, text laid out in a
// rectangle, borders and bitmaps. Each works on any presentation space.
#include "Handles.h"

#include <cstring>
#include <string>

using namespace gpi;

namespace {

// The first line of a text with its mnemonic markers taken out; mnemonic is the index (in
// the returned text) of the character a '~' marked, or -1.
struct DrawLine {
    std::string text;
    // Index into text after the markers are gone, so it can be used directly to measure the prefix
    // and look up the glyph.
    int32_t mnemonic = -1;
    LONG consumed = 0;   // characters of the source this line used up
};

// Splits off one line, up to the first CR or LF, and reports in consumed how far the source was
// used. With DT_WORDBREAK a caller can start again at that offset for the next line; without it
// the text counts as used up after one line.
DrawLine winTakeLine(std::string_view source, ULONG flags, const Font& font, int32_t width)
{
    DrawLine line;
    size_t end = 0;
    while (end < source.size() && source[end] != '\n' && source[end] != '\r')
        ++end;
    std::string_view first = source.substr(0, end);
    size_t consumed = end;
    if ((flags & DT_WORDBREAK) && font.textWidth(first) > width) {
        // Whole words as long as they fit; a first word too wide for the line goes alone.
        size_t fit = 0;
        // Tries each word end in turn and keeps the last that fits. For "one two" with room for
        // "one" only, fit becomes 3 at i = 3, and the test at i = 7 breaks out.
        for (size_t i = 1; i <= first.size(); ++i) {
            bool endsWord = (i == first.size() || first[i] == ' ') && first[i - 1] != ' ';
            if (!endsWord)
                continue;
            // The fit != 0 test lets the first word through at any width; otherwise a narrow
            // rectangle would yield an empty line.
            if (fit != 0 && font.textWidth(first.substr(0, i)) > width)
                break;
            fit = i;
        }
        first = first.substr(0, fit);
        consumed = fit;
        // Skips the spaces at the wrap point so the next line does not begin with them: for "one
        // two" consumed goes from 3 to 4.
        while (consumed < source.size() && source[consumed] == ' ')
            ++consumed;
    }
    // Only when everything before the line break was taken is the break used up too; left in
    // place, it would give an extra empty line next time. CR LF counts as one break: "ab\r\ncd"
    // consumes 4.
    if ((flags & DT_WORDBREAK) && consumed == end && end < source.size()) {
        consumed = end + 1;   // the line break itself
        if (source[end] == '\r' && consumed < source.size() && source[consumed] == '\n')
            ++consumed;
    } else if (!(flags & DT_WORDBREAK)) {
        consumed = source.size();
    }
    // "Save ~As" becomes "Save As" with mnemonic 5. Later single markers are removed without
    // effect, and a '~' at the very end marks nothing, so a mnemonic index always has a character
    // behind it.
    for (size_t i = 0; i < first.size(); ++i) {
        if ((flags & DT_MNEMONIC) && first[i] == '~') {
            if (i + 1 < first.size() && first[i + 1] == '~')
                ++i;   // "~~" is a tilde
            else {
                if (line.mnemonic < 0 && i + 1 < first.size())
                    line.mnemonic = int32_t(line.text.size());
                continue;
            }
        }
        line.text.push_back(first[i]);
    }
    line.consumed = LONG(consumed);
    return line;
}

}

BOOL APIENTRY WinFillRect(HPS hps, PRECTL prcl, LONG lColor)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !prcl)
        return FALSE;
    std::optional<uint32_t> rgb = space->resolve(lColor);
    // A colour that does not resolve fails the call before anything is drawn.
    if (!rgb)
        return FALSE;
    space->fillRect(RectFromRectl(*prcl), *rgb);
    return TRUE;
}

// Draws or measures a single line and returns the number of source characters used, or 0 on
// failure. A negative cchText means the text is null-terminated.
LONG APIENTRY WinDrawText(
    HPS hps, LONG cchText, PCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !prcl || !lpchText || !space->font())
        return 0;
    const size_t length = cchText < 0 ? std::strlen(lpchText) : size_t(cchText);
    const Font& font = *space->font();
    const FontMetricsInfo& metrics = font.metrics();
    const Rect rect = RectFromRectl(*prcl);
    DrawLine line = winTakeLine(std::string_view(lpchText, length), flCmd, font, rect.width());

    const int32_t width = font.textWidth(line.text);
    // DT_CENTER wins over DT_RIGHT. In a rectangle from 10 to 110, text 40 wide starts at 40 when
    // centred and at 70 when right-aligned.
    int32_t x = rect.left;
    if (flCmd & DT_CENTER)
        x = rect.left + (rect.width() - width) / 2;
    else if (flCmd & DT_RIGHT)
        x = rect.right - width;
    // Y grows upwards, so the ascender is subtracted from the top and the descender added to the
    // bottom. For a rectangle from 0 to 30, ascender 12, descender 4 and extent 16, the baseline
    // is 18 at the top, 11 centred and 4 at the bottom.
    int32_t baseline = rect.top - metrics.maxAscender;
    if (flCmd & DT_VCENTER)
        baseline = rect.bottom + (rect.height() - metrics.maxBaselineExtent) / 2 + metrics.maxDescender;
    else if (flCmd & DT_BOTTOM)
        baseline = rect.bottom + metrics.maxDescender;

    // Overwrites the caller's rectangle with the text's box and returns before any colour is
    // resolved or pixel drawn.
    if (flCmd & DT_QUERYEXTENT) {
        *prcl = { x, baseline - metrics.maxDescender, x + width, baseline + metrics.maxAscender };
        return line.consumed;
    }
    std::optional<uint32_t> fore = space->resolve(clrFore);
    std::optional<uint32_t> back = clrBack == CLR_DEFAULT ? space->backgroundRgb() : space->resolve(clrBack);
    // The space's own colours replace both arguments before the check below, so an unresolvable
    // argument does no harm with this flag.
    if (flCmd & DT_TEXTATTRS) {
        fore = space->foregroundRgb();
        back = space->backgroundRgb();
    }
    if (!fore || !back)
        return 0;
    // Must come before the text, which it would otherwise cover.
    if (flCmd & DT_ERASERECT)
        space->fillRect(rect, *back);
    TextOptions options;
    // Points at the local rect, which stays alive through the text call. The rules drawn later do
    // not use these options and so intersect with rect themselves.
    options.clip = &rect;
    options.look = (flCmd & DT_HALFTONE) ? DrawLook::Halftone : DrawLook::Normal;
    space->text({ x, baseline }, line.text, *fore, options);
    // Underlines sit on the row below the baseline, strike-outs a third of the ascent above it.
    auto rule = [&](int32_t from, int32_t to, int32_t y) {
        Rect bar = Rect { from, y, to, y + 1 }.intersectedWith(rect);
        if (!bar.isEmpty())
            space->fillRect(bar, *fore);
    };
    if (flCmd & DT_UNDERSCORE)
        rule(x, x + width, baseline - 1);
    if (flCmd & DT_STRIKEOUT)
        rule(x, x + width, baseline + metrics.maxAscender / 3);
    if (line.mnemonic >= 0) {
        int32_t from = x + font.textWidth(std::string_view(line.text).substr(0, size_t(line.mnemonic)));
        // The cast keeps characters above 127 from turning into negative glyph codes.
        int32_t advance = font.glyph(static_cast<uint8_t>(line.text[size_t(line.mnemonic)])).advance;
        // One pixel short of the advance, leaving a gap before the next character, but at least
        // one pixel wide.
        rule(from, from + std::max(1, advance - 1), baseline - 1);
    }
    return line.consumed;
}

BOOL APIENTRY WinDrawBorder(HPS hps, PRECTL prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG flCmd)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !prcl || cx < 0 || cy < 0)
        return FALSE;
    std::optional<uint32_t> fore = space->resolve(clrFore);
    std::optional<uint32_t> back = clrBack == CLR_DEFAULT ? space->backgroundRgb() : space->resolve(clrBack);
    if (flCmd & DB_AREAATTRS) {
        fore = space->foregroundRgb();
        back = space->backgroundRgb();
    }
    if (!fore || !back)
        return FALSE;
    const Rect r = RectFromRectl(*prcl);
    // An empty rectangle is a success with nothing to draw.
    if (r.isEmpty())
        return TRUE;
    // Raised: light (clrBack) top and left, dark (clrFore) bottom and right; depressed the
    // other way round; otherwise all four sides in clrFore.
    uint32_t light = *fore, dark = *fore;
    if (flCmd & DB_RAISED)
        light = *back;
    else if (flCmd & DB_DEPRESSED) {
        light = *fore;
        dark = *back;
    }
    if (flCmd & DB_INTERIOR)
        space->fillRect({ r.left + cx, r.bottom + cy, r.right - cx, r.top - cy }, *back);
    // The four strips share out the corners. For a 10 by 10 rectangle and a border of 1, the dark
    // strips own the whole bottom row and right column; the top stops at x = 9 and the left starts
    // at y = 1.
    space->fillRect({ r.left, r.bottom, r.right, std::min(r.top, r.bottom + cy) }, dark);
    space->fillRect({ std::max(r.left, r.right - cx), r.bottom, r.right, r.top }, dark);
    space->fillRect({ r.left, std::max(r.bottom, r.top - cy), std::max(r.left, r.right - cx), r.top }, light);
    space->fillRect({ r.left, r.bottom + cy, std::min(r.right, r.left + cx), r.top }, light);
    return TRUE;
}

BOOL APIENTRY WinDrawBitmap(
    HPS hpsDst, HBITMAP hbm, PRECTL pwrcSrc, PPOINTL pptlDst, LONG clrFore, LONG clrBack, ULONG fl)
{
    PresentationSpace* space = PresentationSpaces().find(hpsDst);
    const Bitmap* bitmap = Bitmaps().find(hbm);
    if (!space || !bitmap || !pptlDst)
        return FALSE;
    // Without a source rectangle the whole bitmap is drawn.
    Rect source = pwrcSrc ? RectFromRectl(*pwrcSrc) : bitmap->surface.bounds();
    Rect target;
    // With DBM_STRETCH the caller must pass a full RECTL through the point parameter, as four
    // coordinates are read from it; otherwise the point is the lower-left corner and the source
    // size is kept.
    if (fl & DBM_STRETCH)
        target = RectFromRectl(*reinterpret_cast<PRECTL>(pptlDst));
    else
        target = { pptlDst->x, pptlDst->y, pptlDst->x + source.width(), pptlDst->y + source.height() };
    std::optional<uint32_t> fore = space->resolve(clrFore);
    std::optional<uint32_t> back = clrBack == CLR_DEFAULT ? space->backgroundRgb() : space->resolve(clrBack);
    if (fl & DBM_IMAGEATTRS) {
        fore = space->foregroundRgb();
        back = space->backgroundRgb();
    }
    if (!fore || !back)
        return FALSE;
    const LONG rop = (fl & DBM_INVERT) ? ROP_NOTSRCCOPY : ROP_SRCCOPY;
    const DrawLook look = (fl & DBM_HALFTONE) ? DrawLook::Halftone : DrawLook::Normal;
    space->blit(*bitmap, source, target, rop, BBO_IGNORE, *fore, *back, look);
    return TRUE;
}
