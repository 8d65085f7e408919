// GbmRead.cpp: the kit's entry points. They check their arguments, pick the reader by file
// type and hand it a buffered reader over the caller's file; the formats live in BitmapFormat.cpp
// and GifFormat.cpp.
#include "Formats.h"

#include <gif_lib.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <string_view>

namespace {

// Guards the way to the two format readers. A caller gets a type from the file name, has the
// header read into a GbmImage, sizes its pixel buffer from that and then asks for palette and
// pixels. The GbmImage carries the state from call to call; a call that needs the file builds a
// new FileReader, so nothing buffered survives it. Calls after the header refuse an image that
// gbmIsRead does not accept.
struct FileTypeExtensions {
    LONG fileType;
    // The nullptr entry ends the search in GbmQueryFileType. The seven bitmap extensions and their
    // terminator fill all eight slots, so one more needs a larger array.
    const char* extensions[8];
};

constexpr FileTypeExtensions FILE_TYPES[] = {
    { GBM_FILETYPE_BITMAP, { "BMP", "VGA", "BGA", "RLE", "DIB", "RL4", "RL8", nullptr } },
    { GBM_FILETYPE_GIF, { "GIF", nullptr } },
};

bool gbmSameWithoutCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter for characters above 127: where char is signed they would be negative,
    // which toupper does not accept.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool gbmIsKnownType(LONG fileType) { return fileType == GBM_FILETYPE_BITMAP || fileType == GBM_FILETYPE_GIF; }

// Whether the header read filled the image: the readers set the type only on success.
bool gbmIsRead(const GbmImage* image)
{
    return image && gbmIsKnownType(image->fileType) && gbm::isReadableSize(image->width, image->height)
        && (image->bitCount == 1 || image->bitCount == 4 || image->bitCount == 8 || image->bitCount == 24);
}

}

APIRET APIENTRY GbmQueryFileType(PCSZ fileName, PLONG fileType)
{
    if (!fileName || !fileType)
        return GBM_ERROR_ARGUMENT;
    std::string_view name(fileName);
    // The extension follows the last dot of the last path component.
    size_t component = name.find_last_of("/\\:");
    size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a directory: in "C:\pics.old\readme" the dot is
    // at 7 and the separator at 11, so there is no extension.
    if (dot == std::string_view::npos || (component != std::string_view::npos && dot < component))
        return GBM_ERROR_FILE_TYPE;
    std::string_view extension = name.substr(dot + 1);
    for (const FileTypeExtensions& type : FILE_TYPES) {
        for (const char* const* known = type.extensions; *known; ++known) {
            if (gbmSameWithoutCase(extension, *known)) {
                *fileType = type.fileType;
                return GBM_OK;
            }
        }
    }
    return GBM_ERROR_FILE_TYPE;
}

APIRET APIENTRY GbmReadHeader(HFILE file, LONG fileType, GbmImage* image, PCSZ)
{
    if (!image || !gbmIsKnownType(fileType))
        return GBM_ERROR_ARGUMENT;
    uint32_t fileSize = 0;
    if (APIRET error = gbm::fileSizeOf(file, fileSize))
        return error;
    // On the heap because the reader holds its 64 KiB buffer inside itself, a heavy load for a
    // thread's stack.
    auto reader = std::make_unique<gbm::FileReader>(file);
    // Filled locally and copied out only on success, so a failed read leaves the caller's image as
    // it was.
    GbmImage read {};
    APIRET error = fileType == GBM_FILETYPE_GIF ? gbm::gifReadHeader(*reader, fileSize, read)
                                                : gbm::bitmapReadHeader(*reader, fileSize, read);
    if (error == GBM_OK)
        *image = read;
    return error;
}

// For a bitmap, palette needs room for 2 to the power of bitCount entries, 256 at 8 bits, even if
// the file stores fewer; at 24 bits nothing is written.
APIRET APIENTRY GbmReadPalette(HFILE file, GbmImage* image, GbmRgb* palette)
{
    if (!gbmIsRead(image) || !palette)
        return GBM_ERROR_ARGUMENT;
    if (image->fileType == GBM_FILETYPE_GIF) {
        gbm::gifReadPalette(*image, palette);
        return GBM_OK;
    }
    auto reader = std::make_unique<gbm::FileReader>(file);
    return gbm::bitmapReadPalette(*reader, *image, palette);
}

// For a bitmap, data must hold the number of bytes GbmQueryDataSize gives for the same image.
APIRET APIENTRY GbmReadData(HFILE file, GbmImage* image, PBYTE data)
{
    if (!gbmIsRead(image) || !data)
        return GBM_ERROR_ARGUMENT;
    auto reader = std::make_unique<gbm::FileReader>(file);
    return image->fileType == GBM_FILETYPE_GIF ? gbm::gifReadData(*reader, *image, data)
                                               : gbm::bitmapReadData(*reader, *image, data);
}

ULONG APIENTRY GbmQueryDataSize(const GbmImage* image)
{
    if (!gbmIsRead(image))
        return 0;
    // A 24-bit image 10 wide and 5 high has 240 bits per row, padded to 32 bytes, so 160 bytes in
    // all.
    return static_cast<ULONG>(gbm::rowBytesOf(image->width, image->bitCount) * image->height);
}

PCSZ APIENTRY GbmErrorText(APIRET error)
{
    static constexpr const char* TEXTS[] = {
        "no error",
        "bad argument",
        "unknown file extension",
        "can't read the file, or it is too large",
        "the file is truncated",
        "not a file of its type",
        "bad bitmap header length",
        "bad width or height, or the picture is too large",
        "unsupported bits per pixel or planes",
        "unsupported compression",
        "bad pixel data offset",
        "compressed data ends early",
        "no image in the file",
        "the file changed while it was read",
    };
    // The error number is the index, so the order of TEXTS must follow the GBM_ERROR values.
    if (error < std::size(TEXTS))
        return TEXTS[error];
    // Numbers above 100 go to the GIF library unchanged; the upper bound keeps the cast to int
    // from turning negative. A number it has no text for falls through to the general wording.
    if (error > 100 && error <= 0x7FFFFFFF)
        if (const char* text = GifErrorString(static_cast<int>(error)))
            return text;
    return error > 100 ? "GIF decoder error" : "unknown error";
}
