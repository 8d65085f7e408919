// WinRect.cpp: rectangle arithmetic. Rectangles are inclusive-exclusive: a point on the right
// or top edge lies outside.
#include "Handles.h"

#include <algorithm>

// The anchor block is ignored throughout these functions, and a null pointer gives FALSE, except
// in WinIsRectEmpty. The edges are stored as given, unordered; a right edge at or left of the left
// one simply makes the rectangle empty.
BOOL APIENTRY WinSetRect(HAB, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop)
{
    if (!prcl)
        return FALSE;
    *prcl = { xLeft, yBottom, xRight, yTop };
    return TRUE;
}

BOOL APIENTRY WinSetRectEmpty(HAB, PRECTL prcl)
{
    if (!prcl)
        return FALSE;
    *prcl = {};
    return TRUE;
}

BOOL APIENTRY WinCopyRect(HAB, PRECTL prclDst, PRECTL prclSrc)
{
    if (!prclDst || !prclSrc)
        return FALSE;
    *prclDst = *prclSrc;
    return TRUE;
}

// Null and inverted rectangles count as empty too.
BOOL APIENTRY WinIsRectEmpty(HAB, PRECTL prcl)
{
    return !prcl || prcl->xRight <= prcl->xLeft || prcl->yTop <= prcl->yBottom;
}

// Compares edges, not areas: two empty rectangles at different positions are unequal, and so are
// two null pointers.
BOOL APIENTRY WinEqualRect(HAB, PRECTL prcl1, PRECTL prcl2)
{
    return prcl1 && prcl2 && prcl1->xLeft == prcl2->xLeft && prcl1->yBottom == prcl2->yBottom
        && prcl1->xRight == prcl2->xRight && prcl1->yTop == prcl2->yTop;
}

// Negative amounts shrink and can invert the rectangle: 0 to 10 by -6 becomes 6 to 4, which is
// empty.
BOOL APIENTRY WinInflateRect(HAB, PRECTL prcl, LONG cx, LONG cy)
{
    if (!prcl)
        return FALSE;
    prcl->xLeft -= cx;
    prcl->xRight += cx;
    prcl->yBottom -= cy;
    prcl->yTop += cy;
    return TRUE;
}

BOOL APIENTRY WinOffsetRect(HAB, PRECTL prcl, LONG cx, LONG cy)
{
    if (!prcl)
        return FALSE;
    prcl->xLeft += cx;
    prcl->xRight += cx;
    prcl->yBottom += cy;
    prcl->yTop += cy;
    return TRUE;
}

BOOL APIENTRY WinPtInRect(HAB, PRECTL prcl, PPOINTL pptl)
{
    return prcl && pptl && pptl->x >= prcl->xLeft && pptl->x < prcl->xRight && pptl->y >= prcl->yBottom
        && pptl->y < prcl->yTop;
}

BOOL APIENTRY WinIntersectRect(HAB, PRECTL prclDst, PRECTL prclSrc1, PRECTL prclSrc2)
{
    if (!prclDst || !prclSrc1 || !prclSrc2)
        return FALSE;
    // Built in a local first, so the destination may be one of the sources. Rectangles that only
    // touch, such as 0 to 10 and 10 to 20, give 10 to 10: the destination is cleared and the
    // result is FALSE.
    RECTL r { std::max(prclSrc1->xLeft, prclSrc2->xLeft), std::max(prclSrc1->yBottom, prclSrc2->yBottom),
        std::min(prclSrc1->xRight, prclSrc2->xRight), std::min(prclSrc1->yTop, prclSrc2->yTop) };
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) {
        *prclDst = {};
        return FALSE;
    }
    *prclDst = r;
    return TRUE;
}

BOOL APIENTRY WinUnionRect(HAB, PRECTL prclDst, PRECTL prclSrc1, PRECTL prclSrc2)
{
    if (!prclDst || !prclSrc1 || !prclSrc2)
        return FALSE;
    const bool firstEmpty = WinIsRectEmpty(NULLHANDLE, prclSrc1);
    const bool secondEmpty = WinIsRectEmpty(NULLHANDLE, prclSrc2);
    // An empty rectangle must not stretch the union: an empty one at the origin joined with 5 to 9
    // gives 5 to 9, not 0 to 9. Only two empty sources give FALSE, with a cleared destination.
    if (firstEmpty || secondEmpty) {
        *prclDst = firstEmpty ? (secondEmpty ? RECTL {} : *prclSrc2) : *prclSrc1;
        return !(firstEmpty && secondEmpty);
    }
    *prclDst = { std::min(prclSrc1->xLeft, prclSrc2->xLeft), std::min(prclSrc1->yBottom, prclSrc2->yBottom),
        std::max(prclSrc1->xRight, prclSrc2->xRight), std::max(prclSrc1->yTop, prclSrc2->yTop) };
    return TRUE;
}
