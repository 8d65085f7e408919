// GpiBitmaps.cpp: creating, selecting, querying and deleting bitmaps, and the blits between
// presentation spaces and from bitmaps.
#include "Handles.h"

#include <algorithm>
#include <cstring>

using namespace gpi;

namespace {

// Bitmaps live in a handle table that owns them, and a presentation space only refers to the one
// selected into it. The bitmap's selectedIn field records the other direction, and the two must
// change together: GpiSetBitmap maintains both, and GpiDeleteBitmap relies on selectedIn to refuse
// a bitmap in use. Both blits turn their points into rectangles through gpiBlitRects and leave the
// drawing to the target space; they differ in where the source bitmap comes from and in how the
// target's upper corner counts.
constexpr uint32_t OLD_HEADER_SIZE = 12;

// Target corners [0] and [1] and the source of a blit, all inclusive-exclusive.
bool gpiBlitRects(LONG count, const POINTL* points, Rect& target, Rect& source)
{
    if ((count != 3 && count != 4) || !points)
        return false;
    // Taking the minimum and maximum lets callers give the two corners in either order.
    target = { std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
        std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y) };
    if (count == 4)
        source = { std::min(points[2].x, points[3].x), std::min(points[2].y, points[3].y),
            std::max(points[2].x, points[3].x), std::max(points[2].y, points[3].y) };
    else
        source = { points[2].x, points[2].y, points[2].x + target.width(), points[2].y + target.height() };
    return true;
}

}

HBITMAP APIENTRY GpiCreateBitmap(
    HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData, PBITMAPINFO2 pbmiInfoTable)
{
    // format describes the bitmap to be made, data the layout of the caller's rows. They are read
    // separately because their bit counts may differ.
    BitmapFormat format;
    if (!PresentationSpaces().find(hps) || !pbmpNew || !BitmapReadHeader(pbmpNew, format))
        return GPI_ERROR;
    BitmapFormat data;
    if (pbmiInfoTable && !BitmapReadInfo(pbmiInfoTable, data))
        return GPI_ERROR;
    // Initial rows cannot be interpreted without the info block that describes them, so CBM_INIT
    // needs both pointers.
    if ((flOptions & CBM_INIT) && (!pbInitData || !pbmiInfoTable))
        return GPI_ERROR;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface = Surface(format.width, format.height, 0);
    bitmap->bitCount = format.bitCount;
    // The caller's colours are adopted only when both bit counts agree, even without CBM_INIT.
    // Otherwise a one-bit bitmap gets black and white, and other depths keep the table they were
    // constructed with.
    if (pbmiInfoTable && data.bitCount == format.bitCount)
        bitmap->table = data.table;
    else if (format.bitCount == 1)
        bitmap->table = { 0x000000, 0xFFFFFF };
    if (flOptions & CBM_INIT)
        BitmapLoadRows(*bitmap, data, pbInitData);
    return Bitmaps().add(std::move(bitmap));
}

BOOL APIENTRY GpiDeleteBitmap(HBITMAP hbm)
{
    Bitmap* bitmap = Bitmaps().find(hbm);
    if (!bitmap || bitmap->selectedIn != NULLHANDLE)
        return FALSE;   // a selected bitmap stays until its space lets it go
    Bitmaps().remove(hbm);
    return TRUE;
}

// All checks come before the first change, so a refused call leaves the old selection in place. A
// null handle is accepted and deselects the current bitmap.
HBITMAP APIENTRY GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || space->kind() != PSKind::Memory || space->deviceContext() == NULLHANDLE)
        return HBM_ERROR;
    Bitmap* bitmap = nullptr;
    if (hbm != NULLHANDLE) {
        bitmap = Bitmaps().find(hbm);
        // A bitmap can be selected in one space at a time; selecting it again into the same space
        // is allowed.
        if (!bitmap || (bitmap->selectedIn != NULLHANDLE && bitmap->selectedIn != hps))
            return HBM_ERROR;
    }
    HBITMAP previous = space->selectedBitmapHandle();
    // The old mark is cleared before the new one is set. In the opposite order, reselecting the
    // same bitmap would end with it marked free, and GpiDeleteBitmap would remove it while in use.
    if (Bitmap* old = space->selectedBitmap())
        old->selectedIn = NULLHANDLE;
    space->selectBitmap(bitmap, hbm);
    if (bitmap)
        bitmap->selectedIn = hps;
    return previous;
}

BOOL APIENTRY GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData)
{
    Bitmap* bitmap = Bitmaps().find(hbm);
    if (!bitmap || !pbmpData)
        return FALSE;
    pbmpData->cbFix = OLD_HEADER_SIZE;
    pbmpData->cx = USHORT(bitmap->surface.width);
    pbmpData->cy = USHORT(bitmap->surface.height);
    pbmpData->cPlanes = 1;
    pbmpData->cBitCount = USHORT(bitmap->bitCount);
    return TRUE;
}

BOOL APIENTRY GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData)
{
    Bitmap* bitmap = Bitmaps().find(hbm);
    if (!bitmap || !pbmpData)
        return FALSE;
    // cbFix is input here: it says how much of the structure the caller has room for, and so which
    // layout to fill.
    const ULONG length = pbmpData->cbFix;
    if (length == OLD_HEADER_SIZE)
        return GpiQueryBitmapParameters(hbm, reinterpret_cast<PBITMAPINFOHEADER>(pbmpData));
    // 16 bytes is the shortest length that reaches through cBitCount: three 4-byte fields and two
    // 2-byte ones.
    if (length < 16 || length > sizeof(BITMAPINFOHEADER2))
        return FALSE;
    BITMAPINFOHEADER2 header {};
    header.cbFix = length;
    header.cx = ULONG(bitmap->surface.width);
    header.cy = ULONG(bitmap->surface.height);
    header.cPlanes = 1;
    header.cBitCount = USHORT(bitmap->bitCount);
    // Only the caller's length is written. Fields beyond cBitCount come out as zero, and cbFix
    // keeps the value passed in.
    std::memcpy(pbmpData, &header, length);
    return TRUE;
}

LONG APIENTRY GpiBitBlt(
    HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions)
{
    PresentationSpace* target = PresentationSpaces().find(hpsTarget);
    PresentationSpace* source = PresentationSpaces().find(hpsSource);
    Rect targetRect, sourceRect;
    if (!target || !source || !gpiBlitRects(lCount, aptlPoints, targetRect, sourceRect) || lRop < 0
        || lRop > 0xFF)
        return GPI_ERROR;
    const Bitmap* bitmap = source->selectedBitmap();
    if (!bitmap)
        return GPI_ERROR;   // only memory spaces with a bitmap are sources
    target->blit(
        *bitmap, sourceRect, targetRect, lRop, flOptions, target->foregroundRgb(), target->backgroundRgb());
    return GPI_OK;
}

LONG APIENTRY GpiWCBitBlt(
    HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions)
{
    PresentationSpace* target = PresentationSpaces().find(hpsTarget);
    const Bitmap* bitmap = Bitmaps().find(hbmSource);
    Rect targetRect, sourceRect;
    if (!target || !bitmap || lCount != 4 || !gpiBlitRects(lCount, aptlPoints, targetRect, sourceRect)
        || lRop < 0 || lRop > 0xFF)
        return GPI_ERROR;
    // Added after the corners are ordered, so it extends the larger edge whichever way they were
    // given. Target corners (0,0) and (31,31) become 32 by 32, matching a source of (0,0) to
    // (32,32) without scaling.
    targetRect.right += 1;   // the target's upper corner is inclusive here
    targetRect.top += 1;
    target->blit(
        *bitmap, sourceRect, targetRect, lRop, flOptions, target->foregroundRgb(), target->backgroundRgb());
    return GPI_OK;
}
