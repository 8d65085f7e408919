// BitmapView.cpp: picture files as pixel data (ReadBitmap) and as bitmaps (CreateBitmap), and
// "BitmapViewerClass", a window that loads a picture file by name and shows it stretched over
// itself. Decoding is the image-reading kit's (vlgbm); every failure to load shows one warning.
#include "vlctrls.h"

#include "vlgbm.h"
#include "vlos2.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr ULONG BV_INFO_HEADER_LENGTH = 64;
constexpr size_t BV_FILE_NAME_SIZE = 260;   // the longest path, with its terminating zero
constexpr size_t BV_WARNING_SIZE = 260;     // 259 characters and the zero
constexpr LONG BV_WINDOW_WORD = 0;
constexpr ULONG BV_WINDOW_WORDS = 4;   // one word, the record's pointer

// The viewer's record, in its only window word. It describes the picture on show: a load
// fills it only once the new bitmap exists.
struct BVDATA {
    HBITMAP hbm;
    ULONG backColor;   // 0x00RRGGBB, for the 0 bits of a 1-bit picture
    ULONG foreColor;   // for its 1 bits
    CHAR fileName[BV_FILE_NAME_SIZE];
    BYTE hasBitmap;
    GbmImage image;
    GbmRgb palette[256];
};

struct BvFree {
    void operator()(void* block) const { std::free(block); }
};
using BvPixels = std::unique_ptr<BYTE, BvFree>;

// A file opened through the control program, closed when the holder goes.
class BvFile {
public:
    explicit BvFile(HFILE file)
        : m_file(file)
    {
    }
    BvFile(const BvFile&) = delete;
    BvFile& operator=(const BvFile&) = delete;
    ~BvFile() { DosClose(m_file); }
    HFILE get() const { return m_file; }

private:
    HFILE m_file;
};

[[gnu::format(printf, 2, 3)]] void bvWarning(HWND owner, const char* format, ...)
{
    char text[BV_WARNING_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);   // cuts a longer text at 259 characters
    va_end(arguments);
    WinMessageBox(HWND_DESKTOP, owner, text, nullptr, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// Reads a picture file into image, palette and a new pixel buffer; false after one warning box.
bool bvLoadImage(HWND owner, PCSZ fileName, PCSZ options, GbmImage& image, GbmRgb* palette, BvPixels& pixels)
{
    LONG fileType = 0;
    if (GbmQueryFileType(fileName, &fileType) != GBM_OK) {
        bvWarning(owner, "Can't deduce bitmap format from file extension: %s", fileName);
        return false;
    }
    HFILE handle = NULLHANDLE;
    ULONG action = 0;
    if (DosOpen(fileName, &handle, &action, 0, FILE_NORMAL,
            OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE,
            nullptr)
        != NO_ERROR) {
        bvWarning(owner, "Can't open file: %s", fileName);
        return false;
    }
    BvFile file(handle);
    if (APIRET error = GbmReadHeader(file.get(), fileType, &image, options)) {
        bvWarning(owner, "Can't read file header of %s: %s", fileName, GbmErrorText(error));
        return false;
    }
    if (APIRET error = GbmReadPalette(file.get(), &image, palette)) {
        bvWarning(owner, "Can't read file palette of %s: %s", fileName, GbmErrorText(error));
        return false;
    }
    const ULONG size = GbmQueryDataSize(&image);
    BvPixels data(static_cast<BYTE*>(std::malloc(size)));
    if (!data) {
        bvWarning(owner, "Out of memory requesting %ld bytes", static_cast<long>(size));
        return false;
    }
    if (APIRET error = GbmReadData(file.get(), &image, data.get())) {
        bvWarning(owner, "Can't read file data of %s: %s", fileName, GbmErrorText(error));
        return false;
    }
    pixels = std::move(data);
    return true;
}

// The 64-byte header and a colour table of 256 entries, as GpiCreateBitmap takes them.
using BvInfo = std::unique_ptr<BITMAPINFO2, BvFree>;

BvInfo bvAllocateInfo()
{
    static_assert(sizeof(BITMAPINFOHEADER2) == BV_INFO_HEADER_LENGTH);
    return BvInfo(static_cast<BITMAPINFO2*>(std::calloc(1, sizeof(BITMAPINFO2) + 255 * sizeof(RGB2))));
}

ULONG bvTableEntries(ULONG bitCount) { return bitCount == 24 ? 0 : 1u << bitCount; }

bool bvIsBitCount(ULONG bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
}

enum class BvMakeStep { Done, DeviceContext, PresentationSpace, Bitmap };

// Makes the bitmap in a memory presentation space of its size, which is gone again afterwards.
BvMakeStep bvCreateFromInfo(HAB hab, BITMAPINFO2* info, PBYTE pixels, HBITMAP& bitmap)
{
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    if (hdc == DEV_ERROR)
        return BvMakeStep::DeviceContext;
    SIZEL size { static_cast<LONG>(info->cx), static_cast<LONG>(info->cy) };
    const HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (hps == GPI_ERROR) {
        DevCloseDC(hdc);
        return BvMakeStep::PresentationSpace;
    }
    bitmap = GpiCreateBitmap(hps, reinterpret_cast<PBITMAPINFOHEADER2>(info), CBM_INIT, pixels, info);
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return bitmap == GPI_ERROR ? BvMakeStep::Bitmap : BvMakeStep::Done;
}

// A bitmap of the image; 0 after one warning box. A 1-bit bitmap gets black and white as its
// colours: the viewer draws it in the picture's own two.
HBITMAP bvMakeBitmap(HWND owner, HAB hab, const GbmImage& image, const GbmRgb* palette, PBYTE pixels)
{
    BvInfo info = bvAllocateInfo();
    if (!info) {
        bvWarning(owner, "GpiCreateBitmap failure");
        return NULLHANDLE;
    }
    info->cbFix = BV_INFO_HEADER_LENGTH;
    info->cx = static_cast<ULONG>(image.width);
    info->cy = static_cast<ULONG>(image.height);
    info->cPlanes = 1;
    info->cBitCount = static_cast<USHORT>(image.bitCount);
    for (ULONG i = 0; i < bvTableEntries(image.bitCount); ++i)
        info->argbColor[i] = RGB2 { palette[i].blue, palette[i].green, palette[i].red, 0 };
    if (image.bitCount == 1) {
        info->argbColor[0] = RGB2 { 0, 0, 0, 0 };
        info->argbColor[1] = RGB2 { 0xFF, 0xFF, 0xFF, 0 };
    }
    HBITMAP bitmap = NULLHANDLE;
    switch (bvCreateFromInfo(hab, info.get(), pixels, bitmap)) {
    case BvMakeStep::Done: return bitmap;
    case BvMakeStep::DeviceContext: bvWarning(owner, "DevOpenDC failure"); break;
    case BvMakeStep::PresentationSpace: bvWarning(owner, "GpiCreatePS failure"); break;
    case BvMakeStep::Bitmap: bvWarning(owner, "GpiCreateBitmap failure"); break;
    }
    return NULLHANDLE;
}

ULONG bvRgbOf(const GbmRgb& entry) { return ULONG(entry.red) << 16 | ULONG(entry.green) << 8 | entry.blue; }

BVDATA* bvData(HWND hwnd) { return static_cast<BVDATA*>(WinQueryWindowPtr(hwnd, BV_WINDOW_WORD)); }

MRESULT bvCreate(HWND hwnd)
{
    auto* data = static_cast<BVDATA*>(std::calloc(1, sizeof(BVDATA)));
    if (!data)
        return MRFROMLONG(TRUE);   // no viewer without its record
    if (!WinSetWindowPtr(hwnd, BV_WINDOW_WORD, data)) {
        std::free(data);
        return MRFROMLONG(TRUE);
    }
    return 0;
}

MRESULT bvDestroy(HWND hwnd)
{
    BVDATA* data = bvData(hwnd);
    if (!data)
        return 0;
    if (data->hasBitmap)
        GpiDeleteBitmap(data->hbm);
    WinSetWindowPtr(hwnd, BV_WINDOW_WORD, nullptr);
    std::free(data);
    return 0;
}

// Loads into locals and changes the record only once the new bitmap exists, so a failed load
// leaves the window, its record and its answers as they were.
MRESULT bvLoadFile(HWND hwnd, PCSZ fileName, ULONG flags)
{
    BVDATA* data = bvData(hwnd);
    if (!data)
        return 0;
    if (!fileName)
        fileName = "";
    if (std::strlen(fileName) >= BV_FILE_NAME_SIZE) {
        bvWarning(HWND_DESKTOP, "File name too long: %s", fileName);
        return 0;
    }
    GbmImage image {};
    GbmRgb palette[256] {};
    BvPixels pixels;
    if (!bvLoadImage(HWND_DESKTOP, fileName, "", image, palette, pixels))
        return 0;
    const HBITMAP bitmap
        = bvMakeBitmap(HWND_DESKTOP, WinQueryAnchorBlock(hwnd), image, palette, pixels.get());
    pixels.reset();
    if (!bitmap)
        return 0;

    if (image.bitCount == 1) {
        data->backColor = bvRgbOf(palette[0]);
        data->foreColor = bvRgbOf(palette[1]);
    }
    if (data->hasBitmap)
        GpiDeleteBitmap(data->hbm);
    data->hbm = bitmap;
    data->hasBitmap = 1;
    std::strcpy(data->fileName, fileName);
    data->image = image;
    std::memcpy(data->palette, palette, sizeof palette);

    if (flags & BVF_SIZETOBITMAP)
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, image.width, image.height, SWP_SIZE);
    if (flags & BVF_CENTER) {
        RECTL parent {}, own {};
        WinQueryWindowRect(WinQueryWindow(hwnd, QW_PARENT), &parent);
        WinQueryWindowRect(hwnd, &own);
        const LONG x = ((parent.xRight - parent.xLeft) - (own.xRight - own.xLeft)) / 2;
        const LONG y = ((parent.yTop - parent.yBottom) - (own.yTop - own.yBottom)) / 2;
        WinSetWindowPos(hwnd, NULLHANDLE, x, y, 0, 0, SWP_MOVE);
    }
    if (flags & BVF_SHOW)
        WinShowWindow(hwnd, TRUE);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

MRESULT bvQueryBitmapParams(HWND hwnd, PBITMAPINFOHEADER header)
{
    if (!header)
        return 0;
    const BVDATA* data = bvData(hwnd);
    if (!data || !data->hasBitmap || !GpiQueryBitmapParameters(data->hbm, header))
        header->cx = header->cy = header->cPlanes = header->cBitCount = 0;   // nothing on show
    return 0;
}

// The bitmap stretched over the whole window; a 1-bit picture in its own two colours.
void bvDrawBitmap(HWND hwnd, HPS hps, const BVDATA& data)
{
    const HAB hab = WinQueryAnchorBlock(hwnd);
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    if (hdc == DEV_ERROR)
        return;
    SIZEL size { 0, 0 };
    const HPS memory = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (memory == GPI_ERROR) {
        DevCloseDC(hdc);
        return;
    }
    GpiSetBitmap(memory, data.hbm);
    GpiSetBackColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(data.backColor)));
    GpiSetColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(data.foreColor)));
    RECTL window {};
    WinQueryWindowRect(hwnd, &window);
    POINTL points[4] = {
        { window.xLeft, window.yBottom },
        { window.xRight, window.yTop },
        { 0, 0 },
        { data.image.width, data.image.height },
    };
    GpiBitBlt(hps, memory, 4, points, ROP_SRCCOPY, BBO_IGNORE);
    GpiSetBitmap(memory, NULLHANDLE);
    GpiDestroyPS(memory);
    DevCloseDC(hdc);
}

MRESULT bvPaint(HWND hwnd)
{
    RECTL update {};
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    const BVDATA* data = bvData(hwnd);
    if (data && data->hasBitmap)
        bvDrawBitmap(hwnd, hps, *data);
    else
        WinFillRect(hps, &update, CLR_BLACK);
    WinEndPaint(hps);
    return 0;
}

MRESULT EXPENTRY BitmapViewWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return bvCreate(hwnd);
    case WM_DESTROY: return bvDestroy(hwnd);
    case WM_PAINT: return bvPaint(hwnd);
    case BVM_LOADFILE: return bvLoadFile(hwnd, static_cast<PCSZ>(mp1), LONGFROMMP(mp2));
    case BVM_QUERYBITMAPPARAMS: return bvQueryBitmapParams(hwnd, static_cast<PBITMAPINFOHEADER>(mp1));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

PBYTE APIENTRY ReadBitmap(PCSZ fileName, PBITMAPINFOHEADER2 header, PRGB2 colorTable, PULONG size)
{
    if (!fileName || !header || !colorTable || !size)
        return nullptr;
    GbmImage image {};
    GbmRgb palette[256] {};
    BvPixels pixels;
    if (!bvLoadImage(HWND_DESKTOP, fileName, "", image, palette, pixels))
        return nullptr;
    std::memset(header, 0, sizeof(BITMAPINFOHEADER2));
    header->cbFix = BV_INFO_HEADER_LENGTH;
    header->cx = static_cast<ULONG>(image.width);
    header->cy = static_cast<ULONG>(image.height);
    header->cPlanes = 1;
    header->cBitCount = static_cast<USHORT>(image.bitCount);
    for (ULONG i = 0; i < bvTableEntries(image.bitCount); ++i) {
        colorTable[i].bBlue = palette[i].blue;
        colorTable[i].bGreen = palette[i].green;
        colorTable[i].bRed = palette[i].red;
    }
    *size = GbmQueryDataSize(&image);
    return pixels.release();
}

void APIENTRY FreeBitmapData(PBYTE pixels) { std::free(pixels); }

HBITMAP APIENTRY CreateBitmap(HAB hab, PBITMAPINFOHEADER2 header, PRGB2 colorTable, PBYTE pixels)
{
    if (!header || !pixels || !bvIsBitCount(header->cBitCount) || (header->cBitCount != 24 && !colorTable))
        return NULLHANDLE;
    BvInfo info = bvAllocateInfo();
    if (!info)
        return NULLHANDLE;
    std::memcpy(info.get(), header, sizeof(BITMAPINFOHEADER2));
    if (ULONG entries = bvTableEntries(header->cBitCount))
        std::memcpy(info->argbColor, colorTable, entries * sizeof(RGB2));
    HBITMAP bitmap = NULLHANDLE;
    return bvCreateFromInfo(hab, info.get(), pixels, bitmap) == BvMakeStep::Done ? bitmap : NULLHANDLE;
}

BOOL APIENTRY BitmapViewRegister(HAB hab)
{
    return WinRegisterClass(hab, BITMAP_VIEWER_CLASS, BitmapViewWndProc, 0, BV_WINDOW_WORDS);
}
