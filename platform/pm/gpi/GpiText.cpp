// GpiText.cpp: character strings, text boxes and font metrics of a presentation space's font.
#include "Handles.h"

#include <algorithm>
#include <cstring>

using namespace gpi;

namespace {

// The entry points turn a handle into a space, check their arguments and leave the work to the
// space's text() or to its Font. The drawing calls store the end point that text() returns as the
// current position, so successive GpiCharString calls run on from each other, while the two
// queries leave the space unchanged. A failed check returns before anything is drawn or written to
// the caller's memory. A null string is accepted only together with a count of zero.
bool gpiTextArgumentsValid(LONG count, PCH chars) { return count >= 0 && (count == 0 || chars); }

}

LONG APIENTRY GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlPoint || !gpiTextArgumentsValid(lCount, pchString))
        return GPI_ERROR;
    // The length comes from the count alone, so the string needs no terminator and a zero byte is
    // handled like other characters.
    std::string_view chars(pchString ? pchString : "", size_t(lCount));
    TextOptions options;
    options.opaqueCells = space->overpaintsBackground();
    // With a count of zero text() returns its start point, so the call then only moves the current
    // position.
    space->setPosition(space->text(PointFromPointl(*pptlPoint), chars, space->foregroundRgb(), options));
    return GPI_OK;
}

LONG APIENTRY GpiCharString(HPS hps, LONG lCount, PCH pchString)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space)
        return GPI_ERROR;
    POINTL start { space->position().x, space->position().y };
    return GpiCharStringAt(hps, &start, lCount, pchString);
}

LONG APIENTRY GpiCharStringPosAt(
    HPS hps, PPOINTL pptlStart, PRECTL prclRect, ULONG flOptions, LONG lCount, PCH pchString, PLONG alAdx)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !gpiTextArgumentsValid(lCount, pchString))
        return GPI_ERROR;
    // The rectangle is needed only for these two options; without them it may be null and the
    // empty Rect below goes unused.
    if ((flOptions & (CHS_CLIP | CHS_OPAQUE)) && !prclRect)
        return GPI_ERROR;
    Point start = pptlStart ? PointFromPointl(*pptlStart) : space->position();
    Rect rect = prclRect ? RectFromRectl(*prclRect) : Rect {};
    // Filled before the text so the glyphs land on top, and filled even when the count is zero.
    if (flOptions & CHS_OPAQUE)
        space->fillRect(rect, space->backgroundRgb());
    std::string_view chars(pchString ? pchString : "", size_t(lCount));
    TextOptions options;
    options.clip = (flOptions & CHS_CLIP) ? &rect : nullptr;
    // Null keeps the font's own advances; otherwise text() reads one entry per character, so the
    // array must hold lCount of them.
    options.increments = alAdx;
    options.opaqueCells = space->overpaintsBackground();
    Point end = space->text(start, chars, space->foregroundRgb(), options);
    if (!(flOptions & CHS_LEAVEPOS))
        space->setPosition(end);
    return GPI_OK;
}

BOOL APIENTRY GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !gpiTextArgumentsValid(lCount1, pchString) || lCount2 < 0 || (lCount2 > 0 && !aptlPoints))
        return FALSE;
    const Font* font = space->font();
    if (!font)
        return FALSE;
    const LONG width = font->textWidth(std::string_view(pchString ? pchString : "", size_t(lCount1)));
    const LONG ascent = font->metrics().maxAscender;
    const LONG descent = font->metrics().maxDescender;
    // Points are relative to a text start at (0, 0) on the baseline. Width 40, ascent 12 and
    // descent 3 give (0, 12), (0, -3), (40, 12), (40, -3) and, last, the end point (40, 0).
    const POINTL box[TXTBOX_COUNT]
        = { { 0, ascent }, { 0, -descent }, { width, ascent }, { width, -descent }, { width, 0 } };
    // A caller may ask for fewer points than the box has; entries past TXTBOX_COUNT are left
    // untouched.
    std::copy_n(box, std::min<LONG>(lCount2, TXTBOX_COUNT), aptlPoints);
    return TRUE;
}

BOOL APIENTRY GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || lMetricsLength < 0 || (lMetricsLength > 0 && !pfmMetrics) || !space->font())
        return FALSE;
    const Font& font = *space->font();
    const FontMetricsInfo& info = font.metrics();
    FONTMETRICS metrics {};
    std::strncpy(metrics.szFamilyname, font.faceName().c_str(), FACESIZE - 1);
    std::strncpy(metrics.szFacename, font.faceName().c_str(), FACESIZE - 1);
    metrics.lEmHeight = info.emHeight;
    metrics.lXHeight = font.glyph('x').top;
    metrics.lMaxAscender = info.maxAscender;
    metrics.lMaxDescender = info.maxDescender;
    metrics.lLowerCaseAscent = font.glyph('d').top;
    // Rows below the baseline: a glyph 10 rows high whose top is 7 above the baseline reaches 3
    // below it.
    metrics.lLowerCaseDescent = font.glyph('p').height - font.glyph('p').top;
    metrics.lInternalLeading = info.internalLeading;
    metrics.lExternalLeading = 0;
    metrics.lAveCharWidth = info.averageCharWidth;
    metrics.lMaxCharInc = info.maxCharIncrement;
    metrics.lEmInc = info.maxCharIncrement;
    metrics.lMaxBaselineExt = info.maxBaselineExtent;
    // Counted in tenths of a point, so 8 points become 80.
    metrics.sNominalPointSize = SHORT(font.pointSize() * 10);
    metrics.sXDeviceRes = 100;
    metrics.sYDeviceRes = 100;
    metrics.sFirstChar = 32;
    metrics.sLastChar = 255;
    metrics.sDefaultChar = 32;
    metrics.sBreakChar = 32;
    // A shorter length receives only the leading part of the structure, and a longer one leaves
    // the caller's remaining bytes as they were.
    std::memcpy(pfmMetrics, &metrics, std::min<size_t>(size_t(lMetricsLength), sizeof metrics));
    return TRUE;
}
