// GpiPrimitives.cpp: current position, lines, boxes, pels and clip rectangles.
#include "Handles.h"

using namespace gpi;

// Each call resolves the handle, converts the caller's points or rectangle and hands them to the
// space. The current position links the calls: a move sets it, lines start at it and advance it,
// and a box uses it as one corner. Pel and clip calls take all their coordinates from their
// arguments.
BOOL APIENTRY GpiMove(HPS hps, PPOINTL pptlPoint) { return GpiSetCurrentPosition(hps, pptlPoint); }

BOOL APIENTRY GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlPoint)
        return FALSE;
    space->setPosition(PointFromPointl(*pptlPoint));
    return TRUE;
}

BOOL APIENTRY GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlPoint)
        return FALSE;
    pptlPoint->x = space->position().x;
    pptlPoint->y = space->position().y;
    return TRUE;
}

LONG APIENTRY GpiLine(HPS hps, PPOINTL pptlEndPoint)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlEndPoint)
        return GPI_ERROR;
    Point end = PointFromPointl(*pptlEndPoint);
    space->line(space->position(), end);
    // The end becomes the new current position, so successive calls draw a connected path.
    space->setPosition(end);
    return GPI_OK;
}

// The first segment starts at the current position, so n points draw n segments: from (0,0), the
// points (10,0) and (10,5) draw two lines and leave the position at (10,5). A count of zero
// succeeds and draws nothing.
LONG APIENTRY GpiPolyLine(HPS hps, LONG lCount, PPOINTL aptlPoints)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || lCount < 0 || (lCount > 0 && !aptlPoints))
        return GPI_ERROR;
    for (LONG i = 0; i < lCount; ++i) {
        Point end = PointFromPointl(aptlPoints[i]);
        space->line(space->position(), end);
        space->setPosition(end);
    }
    return GPI_OK;
}

BOOL APIENTRY GpiSetLineType(HPS hps, LONG lLineType)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    return space && space->setLineType(lLineType);
}

LONG APIENTRY GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    // The range test stands for a list of the allowed control values, from DRO_FILL to
    // DRO_OUTLINEFILL.
    if (!space || !pptlPoint || lControl < DRO_FILL || lControl > DRO_OUTLINEFILL)
        return GPI_ERROR;
    // Unlike GpiLine, no new current position is set here.
    space->box(space->position(), PointFromPointl(*pptlPoint), lControl, lHRound, lVRound);
    return GPI_OK;
}

LONG APIENTRY GpiSetPel(HPS hps, PPOINTL pptlPoint)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlPoint)
        return GPI_ERROR;
    // Uses the foreground colour and leaves the current position alone.
    space->setPel(PointFromPointl(*pptlPoint), space->foregroundRgb());
    return GPI_OK;
}

LONG APIENTRY GpiQueryPel(HPS hps, PPOINTL pptlPoint)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !pptlPoint)
        return CLR_ERROR;
    std::optional<uint32_t> rgb = space->pel(PointFromPointl(*pptlPoint));
    // The stored pixel is an RGB value, so it is mapped back to the nearest table index, or
    // returned as it is in RGB mode. A point for which the space has no pixel gives CLR_ERROR.
    return rgb ? space->colorTable().nearestIndex(*rgb) : CLR_ERROR;
}

LONG APIENTRY GpiExcludeClipRectangle(HPS hps, PRECTL prclRectangle)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !prclRectangle)
        return RGN_ERROR;
    // The return value is the space's own report on the clip; RGN_ERROR is added here only for a
    // bad handle or pointer.
    return space->excludeClip(RectFromRectl(*prclRectangle));
}

LONG APIENTRY GpiIntersectClipRectangle(HPS hps, PRECTL prclRectangle)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || !prclRectangle)
        return RGN_ERROR;
    return space->intersectClip(RectFromRectl(*prclRectangle));
}
