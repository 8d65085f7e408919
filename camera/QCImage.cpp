// QCImage.cpp: frames as pictures: conversion to one grey level per byte, the grey palette, the
// bottom-up bitmap rows, bitmap and PGM files, and the frame sizes. Nothing here touches the
// port or the camera lock; the in-memory bitmap is QCBitmap.cpp's.
#include "QCImage.h"
#include "vlos2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t QC_FILE_HEADER_SIZE = 78;
constexpr uint32_t QC_INFO_HEADER_SIZE = 64;

struct QcFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using QcFile = std::unique_ptr<std::FILE, QcFileCloser>;

struct QcScanDestroyer {
    void operator()(QCScanData* frame) const { QCDestroyScan(frame); }
};
using QcScan = std::unique_ptr<QCScanData, QcScanDestroyer>;

void qcPut16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void qcPut32(uint8_t* at, uint32_t value)
{
    qcPut16(at, uint16_t(value));
    qcPut16(at + 2, uint16_t(value >> 16));
}

// One pixel of a raw 4-bit frame: the camera's levels are inverted, and (16 - p) AND 15 keeps
// level 0 black.
inline uint8_t qcGreyFrom4(unsigned level) { return uint8_t((16 - level) & 15); }

void qcConvert4(const uint8_t* in, size_t inSize, uint8_t* out, size_t pixels)
{
    const size_t pairs = std::min(pixels / 2, inSize);
    for (size_t i = 0; i < pairs; ++i) {
        out[2 * i] = qcGreyFrom4(in[i] >> 4);
        out[2 * i + 1] = qcGreyFrom4(in[i] & 15);
    }
    if (pixels % 2 == 1 && pairs < inSize)
        out[2 * pairs] = qcGreyFrom4(in[pairs] >> 4);
}

void qcConvert6(const uint8_t* in, size_t inSize, uint8_t* out, size_t pixels)
{
    const size_t groups = std::min(pixels / 4, inSize / 3);
    for (size_t i = 0; i < groups; ++i) {
        const uint8_t b0 = in[3 * i], b1 = in[3 * i + 1], b2 = in[3 * i + 2];
        out[4 * i] = uint8_t(63 - (b0 >> 2));
        out[4 * i + 1] = uint8_t(63 - ((b0 & 3) << 4 | b1 >> 4));
        out[4 * i + 2] = uint8_t(63 - ((b1 & 15) << 2 | b2 >> 6));
        out[4 * i + 3] = uint8_t(63 - (b2 & 63));
    }
    // A last group with fewer pixels or fewer bytes: each pixel whose six bits are all there.
    uint8_t tail[3] = {};
    const size_t tailBytes = std::min<size_t>(3, inSize - 3 * groups);
    std::memcpy(tail, in + 3 * groups, tailBytes);
    const uint32_t bits = uint32_t(tail[0]) << 16 | uint32_t(tail[1]) << 8 | tail[2];
    for (size_t k = 0; 4 * groups + k < pixels && k < 4 && 6 * (k + 1) <= 8 * tailBytes; ++k)
        out[4 * groups + k] = uint8_t(63 - ((bits >> (18 - 6 * k)) & 63));
}

// Writes the converted frame's pixels as bitmap rows: bottom line first, each padded to 4 bytes.
void qcLayOutRows(const QCScanData* converted, uint8_t* rows)
{
    const size_t width = size_t(converted->width);
    const size_t rowLength = qcBitmapRowLength(converted->width);
    for (int y = 0; y < converted->height; ++y) {
        uint8_t* row = rows + size_t(converted->height - 1 - y) * rowLength;
        std::memcpy(row, converted->data + size_t(y) * width, width);
        std::memset(row + width, 0, rowLength - width);
    }
}

// Creates or replaces a file; the name is translated as the platform's file calls translate it.
QcFile qcCreateFile(PCSZ fileName)
{
    char native[4096];
    if (!VlTranslatePath(fileName, native, sizeof native))
        return nullptr;
    return QcFile(std::fopen(native, "wb"));
}

// A converted frame that holds every pixel it claims, or null.
bool qcIsCompleteConverted(const QCScanData* frame)
{
    return frame->converted == 1 && frame->data && frame->width > 0 && frame->height > 0
        && int64_t(frame->size) >= int64_t(frame->width) * frame->height;
}

// The frame as one byte per pixel: the frame itself when it is one, else a new conversion.
QCScanData* qcConvertedView(QCScanData* frame, QcScan& owned)
{
    if (qcIsCompleteConverted(frame))
        return frame;
    owned.reset(QCConvert(frame));
    return owned.get();
}

}

size_t qcBitmapRowLength(int width) { return (size_t(std::max(width, 0)) + 3) & ~size_t(3); }

void qcGreyPalette(int bitDepth, uint8_t* palette)
{
    std::memset(palette, 0, QC_PALETTE_SIZE);
    if (bitDepth < 1 || bitDepth > 8)
        return;
    const unsigned levels = 1u << bitDepth;
    for (unsigned i = 0; i < levels; ++i) {
        const uint8_t grey = uint8_t(i * 255 / (levels - 1));
        palette[4 * i] = grey;       // blue
        palette[4 * i + 1] = grey;   // green
        palette[4 * i + 2] = grey;   // red
    }
}

uint8_t* qcMakeBitmapRows(QCScanData* frame, QCScanData** converted)
{
    QcScan owned;
    QCScanData* pixels = qcConvertedView(frame, owned);
    if (!pixels)
        return nullptr;
    uint8_t* rows
        = static_cast<uint8_t*>(std::malloc(qcBitmapRowLength(pixels->width) * size_t(pixels->height)));
    if (!rows)
        return nullptr;
    qcLayOutRows(pixels, rows);
    *converted = pixels == frame ? frame : owned.release();
    return rows;
}

LONG APIENTRY QCGetScanSize(QCCamera* camera)
{
    return qcRawFrameSize(camera->width, camera->height, camera->bitDepth);
}

LONG APIENTRY QCGetConvertScanSize(QCCamera* camera) { return LONG(camera->width) * camera->height; }

QCScanData* APIENTRY QCConvert(QCScanData* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    if (frame->bitDepth != 4 && frame->bitDepth != 6)
        return nullptr;
    const size_t pixels = size_t(frame->width) * size_t(frame->height);
    QCScanData* converted = static_cast<QCScanData*>(std::calloc(1, sizeof(QCScanData)));
    uint8_t* data = converted ? static_cast<uint8_t*>(std::calloc(pixels, 1)) : nullptr;
    if (!data) {
        std::free(converted);
        return nullptr;
    }
    converted->bitDepth = frame->bitDepth;
    converted->width = frame->width;
    converted->height = frame->height;
    converted->size = LONG(pixels);
    converted->data = data;
    converted->converted = 1;
    // Never past the input's size: pixels it does not cover stay 0.
    const size_t inSize = frame->data && frame->size > 0 ? size_t(frame->size) : 0;
    if (frame->bitDepth == 4)
        qcConvert4(frame->data, inSize, data, pixels);
    else
        qcConvert6(frame->data, inSize, data, pixels);
    return converted;
}

void APIENTRY QCDestroyScan(QCScanData* frame)
{
    if (!frame)
        return;
    std::free(frame->data);
    std::free(frame);
}

BYTE APIENTRY QCWriteBitmap(QCScanData* frame, PCSZ fileName)
{
    if (!frame || !fileName)
        return 0;
    QCScanData* pixels = nullptr;
    std::unique_ptr<uint8_t, decltype(&std::free)> rows(qcMakeBitmapRows(frame, &pixels), &std::free);
    if (!rows)
        return 0;
    QcScan owned(pixels == frame ? nullptr : pixels);
    QcFile file = qcCreateFile(fileName);
    if (!file)
        return 0;
    uint8_t header[QC_FILE_HEADER_SIZE] = {};
    header[0] = 'B';
    header[1] = 'M';
    qcPut32(header + 2, QC_FILE_HEADER_SIZE);   // the size of this header, not of the file
    qcPut32(header + 10, QC_FILE_HEADER_SIZE + QC_PALETTE_SIZE);
    qcPut32(header + 14, QC_INFO_HEADER_SIZE);
    qcPut32(header + 18, uint32_t(pixels->width));
    qcPut32(header + 22, uint32_t(pixels->height));
    qcPut16(header + 26, 1);
    qcPut16(header + 28, 8);
    qcPut32(header + 46, pixels->bitDepth == 4 || pixels->bitDepth == 6 ? 1u << pixels->bitDepth : 0);
    uint8_t palette[QC_PALETTE_SIZE];
    qcGreyPalette(pixels->bitDepth, palette);
    std::fwrite(header, 1, sizeof header, file.get());
    std::fwrite(palette, 1, sizeof palette, file.get());
    std::fwrite(rows.get(), 1, qcBitmapRowLength(pixels->width) * size_t(pixels->height), file.get());
    return 1;
}

BYTE APIENTRY QCWritePGM(PCSZ fileName, QCScanData* frame)
{
    if (!frame || !fileName)
        return 0;
    // A raw frame is converted first; a converted one must hold all its pixels.
    QcScan owned;
    QCScanData* pixels = frame->converted == 1 ? frame : qcConvertedView(frame, owned);
    if (!pixels || !qcIsCompleteConverted(pixels))
        return 0;
    QcFile file = qcCreateFile(fileName);
    if (!file)
        return 0;
    std::fprintf(
        file.get(), "P5\n%d %d\n%d\n", pixels->width, pixels->height, pixels->bitDepth == 4 ? 15 : 63);
    std::fwrite(pixels->data, 1, size_t(pixels->width) * size_t(pixels->height), file.get());
    return 1;
}
