// libFuzzer target: any bytes as a bitmap file and as a GIF file, read through the kit's calls as
// the viewer does. A header that reads must describe a picture within the kit's limits, and the
// data read must stay inside the buffer its size names (the sanitizers watch the writes).
#include "vlgbm.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int file = memfd_create("gbm-fuzz", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        abort();
    for (LONG fileType : { GBM_FILETYPE_BITMAP, GBM_FILETYPE_GIF }) {
        GbmImage image {};
        GbmRgb palette[256];
        if (GbmReadHeader(HFILE(file), fileType, &image, "") != GBM_OK)
            continue;
        const ULONG dataSize = GbmQueryDataSize(&image);
        if (image.width < 1 || image.height < 1 || image.width > GBM_MAX_SIDE || image.height > GBM_MAX_SIDE
            || int64_t(image.width) * image.height > GBM_MAX_PIXELS || dataSize == 0)
            abort();
        if (GbmReadPalette(HFILE(file), &image, palette) != GBM_OK)
            continue;
        std::vector<uint8_t> pixels(dataSize);
        APIRET error = GbmReadData(HFILE(file), &image, pixels.data());
        if (!GbmErrorText(error))
            abort();
    }
    return 0;
}
