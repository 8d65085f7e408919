// QCBitmap.cpp: a frame as an 8-bit palettised bitmap of the drawing stand-in: bottom-up rows
// of grey levels under the grey palette, made in a memory presentation space that is gone
// again before the caller gets the bitmap.
#include "QCImage.h"
#include "vlgpi.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr ULONG QC_INFO_HEADER_LENGTH = 64;
constexpr int QC_PALETTE_ENTRIES = 256;

struct QcFree {
    void operator()(void* block) const { std::free(block); }
};

struct QcScanDestroyer {
    void operator()(QCScanData* frame) const { QCDestroyScan(frame); }
};

}

HBITMAP APIENTRY QCCreateBitmap(QCScanData* frame, HAB hab)
{
    static_assert(sizeof(BITMAPINFOHEADER2) == QC_INFO_HEADER_LENGTH);
    if (!frame)
        return NULLHANDLE;
    QCScanData* pixels = nullptr;
    std::unique_ptr<uint8_t, QcFree> rows(qcMakeBitmapRows(frame, &pixels));
    if (!rows)
        return NULLHANDLE;
    std::unique_ptr<QCScanData, QcScanDestroyer> owned(pixels == frame ? nullptr : pixels);

    // The 64-byte header with every field past the bit count 0 (so all 256 colours count),
    // then the palette.
    std::unique_ptr<BITMAPINFO2, QcFree> info(static_cast<BITMAPINFO2*>(
        std::calloc(1, sizeof(BITMAPINFO2) + (QC_PALETTE_ENTRIES - 1) * sizeof(RGB2))));
    if (!info)
        return NULLHANDLE;
    info->cbFix = QC_INFO_HEADER_LENGTH;
    info->cx = ULONG(pixels->width);
    info->cy = ULONG(pixels->height);
    info->cPlanes = 1;
    info->cBitCount = 8;
    uint8_t palette[QC_PALETTE_SIZE];
    qcGreyPalette(pixels->bitDepth, palette);
    for (int entry = 0; entry < QC_PALETTE_ENTRIES; ++entry) {
        info->argbColor[entry].bBlue = palette[4 * entry];
        info->argbColor[entry].bGreen = palette[4 * entry + 1];
        info->argbColor[entry].bRed = palette[4 * entry + 2];
        info->argbColor[entry].fcOptions = 0;
    }

    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    if (hdc == DEV_ERROR)
        return NULLHANDLE;
    SIZEL size { pixels->width, pixels->height };
    const HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (hps == GPI_ERROR) {
        DevCloseDC(hdc);
        return NULLHANDLE;
    }
    const HBITMAP bitmap = GpiCreateBitmap(
        hps, reinterpret_cast<PBITMAPINFOHEADER2>(info.get()), CBM_INIT, rows.get(), info.get());
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return bitmap == GPI_ERROR ? NULLHANDLE : bitmap;
}
