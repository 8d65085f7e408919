// QCImage.h: the picture helpers that the bitmap file and the in-memory bitmap share.
#ifndef VLCAM_QCIMAGE_H
#define VLCAM_QCIMAGE_H

#include "QCInternal.h"

#include <cstddef>
#include <cstdint>

constexpr size_t QC_PALETTE_SIZE = 256 * 4;

/* Bytes of one bitmap row: the width rounded up to a multiple of 4. */
size_t qcBitmapRowLength(int width);
/* The grey palette: 256 entries of blue, green, red and 0; entry i of the first 2^bitDepth is
 * i * 255 / (2^bitDepth - 1), the rest are black. */
void qcGreyPalette(int bitDepth, uint8_t* palette);
/* The frame's pixels as bitmap rows, bottom line first, in a malloc'd buffer the caller frees;
 * null when the frame does not convert or memory runs out. *converted is the one-byte-a-pixel
 * frame the rows came from: the frame itself when it is already converted, else a new frame
 * the caller destroys. */
uint8_t* qcMakeBitmapRows(QCScanData* frame, QCScanData** converted);

#endif
