// GpiColors.cpp: colour table, colours, background mix and patterns of a presentation space.
#include "Handles.h"

using namespace gpi;

// These entry points look up the space, check what they can at this level and pass the value on;
// whether a colour, mix or pattern is accepted is the space's decision. Setters return FALSE for
// an unknown handle or a refused value. Queries return an error value instead, CLR_ERROR for the
// current colours and GPI_ALTERROR for the conversions and the pattern.
BOOL APIENTRY GpiCreateLogColorTable(
    HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || lCount < 0 || (lCount > 0 && !alTable))
        return FALSE;
    ColorTable& table = space->colorTable();
    switch (lFormat) {
    case LCOLF_RGB: table.setRgbMode(); return TRUE;
    case LCOLF_DEFAULT:
        // Without a reset request and without entries there is nothing to do, so a loaded table or
        // RGB mode stays in force.
        if (!(flOptions & LCOL_RESET) && lCount == 0)
            return TRUE;
        table.reset();
        return TRUE;
    case LCOLF_CONSECRGB:
        // The reset comes first so that the loaded entries land on top of the defaults. It has
        // already taken effect if the load then returns false.
        if (flOptions & LCOL_RESET)
            table.reset();
        return table.loadConsecutive(lStart, alTable, lCount);
    case LCOLF_INDRGB:
        if (flOptions & LCOL_RESET)
            table.reset();
        return table.loadPairs(alTable, lCount);
    }
    return FALSE;
}

BOOL APIENTRY GpiSetColor(HPS hps, LONG lColor)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space && space->setColor(lColor);
}

LONG APIENTRY GpiQueryColor(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space ? space->color() : CLR_ERROR;
}

BOOL APIENTRY GpiSetBackColor(HPS hps, LONG lColor)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space && space->setBackColor(lColor);
}

LONG APIENTRY GpiQueryBackColor(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space ? space->backColor() : CLR_ERROR;
}

BOOL APIENTRY GpiSetBackMix(HPS hps, LONG lMixMode)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space && space->setBackMix(lMixMode);
}

LONG APIENTRY GpiQueryColorIndex(HPS hps, ULONG, LONG lRgbColor)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    // The range check also keeps a negative value from becoming a huge RGB in the unsigned cast.
    if (!space || lRgbColor < 0 || lRgbColor > 0xFFFFFF)
        return GPI_ALTERROR;
    return space->colorTable().nearestIndex(uint32_t(lRgbColor));
}

LONG APIENTRY GpiQueryRGBColor(HPS hps, ULONG, LONG lColorIndex)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space)
        return GPI_ALTERROR;
    std::optional<uint32_t> rgb = space->resolve(lColorIndex);
    // A value that resolves to no colour gives the same error as an unknown handle.
    return rgb ? LONG(*rgb) : GPI_ALTERROR;
}

BOOL APIENTRY GpiSetPattern(HPS hps, LONG lPatternSymbol)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space && space->setPattern(lPatternSymbol);
}

LONG APIENTRY GpiQueryPattern(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space ? space->pattern() : GPI_ALTERROR;
}
