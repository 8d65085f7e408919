// BitmapPanel.cpp: the bitmap viewer's panel of the demo. "ctldemo FILE" shows the picture FILE
// stretched over the viewer; without one the viewer stays black. A file the kit cannot read is
// reported on standard error instead of in a warning box, which nobody could dismiss headless:
// the whole file is read once before the viewer is given it.
#include "CtlDemo.h"

#include "vlgbm.h"
#include "vlos2.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr LONG BITMAP_PANEL_WIDTH = 320;
constexpr LONG BITMAP_PANEL_HEIGHT = 240;

// Reads the header, the palette and the pixel data of an open file: the kit's error, or GBM_OK.
APIRET bitmapPanelReadAll(HFILE file, LONG fileType)
{
    GbmImage image {};
    GbmRgb palette[256];
    if (APIRET error = GbmReadHeader(file, fileType, &image, ""))
        return error;
    if (APIRET error = GbmReadPalette(file, &image, palette))
        return error;
    BYTE* pixels = static_cast<BYTE*>(std::malloc(GbmQueryDataSize(&image)));
    if (!pixels)
        return GBM_ERROR_SIZE;
    APIRET error = GbmReadData(file, &image, pixels);
    std::free(pixels);
    return error;
}

// Whether the kit reads the whole file; the reason goes to standard error when it does not.
bool bitmapPanelIsReadable(const std::string& fileName)
{
    LONG fileType = 0;
    if (GbmQueryFileType(fileName.c_str(), &fileType) != GBM_OK) {
        std::fprintf(stderr, "ctldemo: %s: not a bitmap or GIF file name\n", fileName.c_str());
        return false;
    }
    HFILE file = NULLHANDLE;
    ULONG action = 0;
    if (DosOpen(fileName.c_str(), &file, &action, 0, FILE_NORMAL,
            OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE,
            nullptr)
        != NO_ERROR) {
        std::fprintf(stderr, "ctldemo: %s: cannot be opened\n", fileName.c_str());
        return false;
    }
    APIRET error = bitmapPanelReadAll(file, fileType);
    DosClose(file);
    if (error != GBM_OK)
        std::fprintf(stderr, "ctldemo: %s: %s\n", fileName.c_str(), GbmErrorText(error));
    return error == GBM_OK;
}

bool bitmapPanelCreate(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>& arguments)
{
    if (!BitmapViewRegister(hab))
        return false;
    HWND viewer = WinCreateWindow(parent, BITMAP_VIEWER_CLASS, "", WS_VISIBLE, x, y, BITMAP_PANEL_WIDTH,
        BITMAP_PANEL_HEIGHT, parent, HWND_TOP, 0, nullptr, nullptr);
    if (!viewer)
        return false;
    if (!arguments.empty() && bitmapPanelIsReadable(arguments.front()))
        WinSendMsg(viewer, BVM_LOADFILE, MPFROMP(arguments.front().c_str()), MPFROMLONG(0));
    return true;
}

const bool added
    = CtlDemoAddPanel({ "bitmap viewer", BITMAP_PANEL_WIDTH, BITMAP_PANEL_HEIGHT, bitmapPanelCreate });

}
