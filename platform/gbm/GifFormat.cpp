// GifFormat.cpp: GIF87a and GIF89a through giflib's record calls: the first image only, decoded
// line by line and de-interlaced here (giflib's whole-file read would decode every frame).
// giflib answers GIF_OK (1) or GIF_ERROR (0) and keeps its error number in the file record;
// it is opened with DGifOpen over our reader, as DGifOpenFileHandle would close the caller's file.
#include "Formats.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace gbm {

namespace {

    int gifRead(GifFileType* gif, GifByteType* target, int count)
    {
        auto* reader = static_cast<FileReader*>(gif->UserData);
        return count <= 0 ? 0 : static_cast<int>(reader->readSome(target, static_cast<size_t>(count)));
    }

    struct GifCloser {
        void operator()(GifFileType* gif) const
        {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    };
    using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

    // The kit's number for a giflib failure: giflib's own decoder numbers (101 up) pass through.
    APIRET gifError(int error) { return error > 100 ? static_cast<APIRET>(error) : GBM_ERROR_READ; }

    // Opens the file from its start and walks its records up to the first image's descriptor.
    APIRET gifOpenFirstImage(FileReader& reader, GifHandle& handle)
    {
        if (!reader.seek(0))
            return GBM_ERROR_READ;
        int error = 0;
        handle.reset(DGifOpen(&reader, gifRead, &error));
        if (!handle)
            return error == D_GIF_ERR_NOT_GIF_FILE ? GBM_ERROR_NOT_THIS_TYPE : gifError(error);
        GifFileType* gif = handle.get();
        for (;;) {
            GifRecordType record;
            if (DGifGetRecordType(gif, &record) != GIF_OK)
                return gifError(gif->Error);
            if (record == TERMINATE_RECORD_TYPE)
                return GBM_ERROR_NO_IMAGE;
            if (record == IMAGE_DESC_RECORD_TYPE)
                return DGifGetImageDesc(gif) == GIF_OK ? GBM_OK : gifError(gif->Error);
            if (record != EXTENSION_RECORD_TYPE)
                return gifError(D_GIF_ERR_WRONG_RECORD);
            // Extensions before the image (graphic control, comments, application data) are skipped;
            // the transparent index therefore shows its map colour.
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK)
                return gifError(gif->Error);
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                    return gifError(gif->Error);
        }
    }

    int gifBitCountFor(int colorCount) { return colorCount <= 2 ? 1 : colorCount <= 16 ? 4 : 8; }

    // Stores one decoded line (one index a byte) as a row of packed indices.
    void gifPackRow(const GifPixelType* line, int width, int bitCount, int colorCount, uint8_t* row)
    {
        const GifPixelType last = static_cast<GifPixelType>(colorCount - 1);
        if (bitCount == 8) {
            for (int x = 0; x < width; ++x)
                row[x] = std::min(line[x], last);
            return;
        }
        const int perByte = 8 / bitCount;
        for (int x = 0; x < width; x += perByte) {
            uint8_t packed = 0;
            for (int i = 0; i < perByte; ++i) {
                GifPixelType pixel = x + i < width ? std::min(line[x + i], last) : 0;
                packed |= static_cast<uint8_t>(pixel << (8 - bitCount * (i + 1)));
            }
            row[x / perByte] = packed;
        }
    }

}

APIRET gifReadHeader(FileReader& reader, uint32_t fileSize, GbmImage& image)
{
    GifHandle handle;
    if (APIRET error = gifOpenFirstImage(reader, handle))
        return error;
    const GifFileType* gif = handle.get();
    const GifImageDesc& desc = gif->Image;
    if (!isReadableSize(desc.Width, desc.Height))
        return GBM_ERROR_SIZE;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    image.width = desc.Width;
    image.height = desc.Height;
    image.fileType = GBM_FILETYPE_GIF;
    image.fileSize = fileSize;
    std::memset(image.gifMap, 0, sizeof image.gifMap);
    if (!map || map->ColorCount < 1) {
        image.bitCount = 8;
        image.paletteCount = 256;
        for (int i = 0; i < 256; ++i)
            image.gifMap[i] = GbmRgb { uint8_t(i), uint8_t(i), uint8_t(i) };
        return GBM_OK;
    }
    const int colorCount = std::min(map->ColorCount, 256);
    image.bitCount = gifBitCountFor(colorCount);
    image.paletteCount = static_cast<ULONG>(colorCount);
    for (int i = 0; i < colorCount; ++i)
        image.gifMap[i] = GbmRgb { map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue };
    return GBM_OK;
}

void gifReadPalette(const GbmImage& image, GbmRgb* palette)
{
    std::copy_n(image.gifMap, size_t(1) << image.bitCount, palette);
}

APIRET gifReadData(FileReader& reader, const GbmImage& image, uint8_t* data)
{
    GifHandle handle;
    if (APIRET error = gifOpenFirstImage(reader, handle))
        return error;
    GifFileType* gif = handle.get();
    const GifImageDesc& desc = gif->Image;
    if (desc.Width != image.width || desc.Height != image.height)
        return GBM_ERROR_CHANGED;
    const int width = image.width;
    const int height = image.height;
    const size_t rowBytes = static_cast<size_t>(rowBytesOf(width, image.bitCount));
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // Lines arrive top down, interlaced in four passes: rows 0, 4, 2, 1 onwards in steps of 8, 8, 4, 2.
    static constexpr int PASS_START[] = { 0, 4, 2, 1 };
    static constexpr int PASS_STEP[] = { 8, 8, 4, 2 };
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? PASS_START[pass] : 0;
        const int step = desc.Interlace ? PASS_STEP[pass] : 1;
        for (int y = start; y < height; y += step) {
            if (DGifGetLine(gif, line.data(), width) != GIF_OK)
                return gifError(gif->Error);
            uint8_t* row = data + static_cast<size_t>(height - 1 - y) * rowBytes;
            gifPackRow(line.data(), width, image.bitCount, static_cast<int>(image.paletteCount), row);
            std::fill(row + (width * image.bitCount + 7) / 8, row + rowBytes, 0);
        }
    }
    return GBM_OK;
}

}
