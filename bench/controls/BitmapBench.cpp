// BitmapBench.cpp: ReadBitmap on large pictures beside the converters of giflib and netpbm on the
// same files, and one paint of the bitmap viewer. Each figure is the median of several runs; a
// converter's run is a whole process writing to /dev/null, so its figure includes its start-up.
//
//   ReadBitmap   2000 x 1500 GIF (plain, interlaced)   beside gif2rgb and giftopnm
//   ReadBitmap   2000 x 1500 24-bit and RLE8 bitmaps   beside bmptopnm
//   viewer       640 x 480 picture stretched to 400 x 300, one WM_PAINT
#include "ImageFiles.h"
#include "PmTest.h"

#include "vlctrls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Pictures are generated in memory, written as GIF and bitmap files to a temporary directory, and
// each file is then timed through ReadBitmap and through external converter processes. One 8-bit
// picture feeds both GIFs and the RLE8 file, so those figures differ by encoding and not by
// content. Each timing, the viewer's paint included, goes through medianMs, which takes the work
// as a callback. A failed read ends the program, while a failed converter only leaves its column
// unfilled.
constexpr int RUNS = 9;

// RUNS is odd, so after sorting index 4 of the nine times is the true middle. A single slow run,
// such as a first one with cold caches, lands at the end and leaves the result alone.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[RUNS / 2];
}

// A picture with smooth areas and some detail, as photographs reduced to 256 colours have.
fixtures::Picture benchPicture(int width, int height, int bitCount)
{
    fixtures::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    picture.pixels.resize(size_t(width) * height);
    // All 256 entries are filled because the pixels below take any value from 0 to 255 as an
    // index.
    if (bitCount == 8)
        for (int i = 0; i < 256; ++i)
            picture.palette.push_back(GbmRgb { uint8_t(i), uint8_t(255 - i), uint8_t(i / 2) });
    // The fixed seed gives the same picture on every run, and unsigned arithmetic makes the
    // overflow in the generator a defined wrap-around.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            // Bands 7 pixels wide and 5 high rise by one level each, and the noise adds 0 to 2. At
            // x = 70, y = 50 that is 10 + 10, so the level is 20, 21 or 22. The mask wraps large
            // sums back into a byte.
            const uint32_t level = ((x / 7 + y / 5) + ((noise >> 16) % 3)) & 0xFF;
            picture.pixels[size_t(y) * width + x]
                = bitCount == 8 ? level : level << 16 | (x & 0xFF) << 8 | (y & 0xFF);
        }
    }
    return picture;
}

// RLE8 rows: runs of equal indices (up to 255), an end of line after each row, an end of bitmap.
std::vector<uint8_t> benchRle8(const fixtures::Picture& picture)
{
    std::vector<uint8_t> stream;
    // Rows are emitted from the highest y down to 0, as a bitmap stores its bottom row first.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width;) {
            const uint32_t value = picture.at(x, y);
            int count = 1;
            // A run stops at 255 because its length must fit one byte, and at the row's end
            // because runs may not cross rows. Indices 5 5 5 9 become the pairs 3,5 and 1,9.
            while (x + count < picture.width && count < 255 && picture.at(x + count, y) == value)
                ++count;
            stream.push_back(uint8_t(count));
            stream.push_back(uint8_t(value));
            x += count;
        }
        // The count of a run is at least 1, so a leading zero byte can only introduce a marker:
        // 0,0 here and 0,1 after the last row.
        stream.push_back(0);
        stream.push_back(0);
    }
    stream.push_back(0);
    stream.push_back(1);
    return stream;
}

// The time covers both the read and the release of the pixels. The header and table start zeroed
// in each run, so no run sees values left by the one before.
double readBitmapMs(const std::string& path)
{
    return medianMs([&] {
        BITMAPINFOHEADER2 header {};
        RGB2 table[256] {};
        ULONG size = 0;
        PBYTE pixels = ReadBitmap(path.c_str(), &header, table, &size);
        // A read that fails early would look like a very fast one, so it stops the program.
        if (!pixels) {
            std::fprintf(stderr, "bitmap_bench: %s could not be read\n", path.c_str());
            std::exit(1);
        }
        FreeBitmapData(pixels);
    });
}

// A converter's median, or a negative figure when it is not installed or fails.
double converterMs(const std::vector<std::string>& command)
{
    // Once set, this stays set: one failing run out of the nine discards the whole figure.
    bool failed = false;
    double ms = medianMs([&] {
        std::fflush(nullptr);   // nothing buffered here is written twice by the child
        pid_t child = fork();
        if (child == 0) {
            FILE* out = std::freopen("/dev/null", "w", stdout);
            FILE* err = std::freopen("/dev/null", "w", stderr);
            (void)out;
            (void)err;
            std::vector<char*> argv;
            for (const std::string& word : command)
                argv.push_back(const_cast<char*>(word.c_str()));
            // execvp finds the end of the argument list by this null pointer.
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // This is reached only when execvp fails. _exit skips the exit handlers and stream
            // flushing inherited from the parent, and the nonzero status makes the parent count
            // the run as failed.
            _exit(127);
        }
        int status = 0;
        // Waiting inside the timed callback makes the figure span the fork, the program's loading
        // and its whole work.
        waitpid(child, &status, 0);
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    });
    return failed ? -1 : ms;
}

void printLine(const char* what, double ours, const char* otherName, double other)
{
    // The ratio is ReadBitmap's time over the converter's, so 20 ms against 40 ms prints 0.50 and
    // values under 1 mean ReadBitmap was faster.
    if (other < 0)
        std::printf("%-34s ReadBitmap %8.2f ms   %-9s (not run)\n", what, ours, otherName);
    else
        std::printf("%-34s ReadBitmap %8.2f ms   %-9s %8.2f ms   ratio %.2f\n", what, ours, otherName, other,
            ours / other);
}

double viewerPaintMs(HAB hab, const std::string& path)
{
    if (!BitmapViewRegister(hab))
        return -1;
    HWND viewer = WinCreateWindow(HWND_DESKTOP, BITMAP_VIEWER_CLASS, "", WS_VISIBLE, 0, 0, 400, 300,
        NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    WinSendMsg(viewer, BVM_LOADFILE, MPFROMP(path.c_str()), MPFROMLONG(0));
    // Loading and the first paint are finished here, which keeps them out of the timed repaints.
    pmtest::runUntilIdle(hab);
    double ms = medianMs([&] {
        WinInvalidateRect(viewer, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
    });
    WinDestroyWindow(viewer);
    return ms;
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    std::string directory = (std::filesystem::temp_directory_path() / "vl-bitmap-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string has to be writable and its
    // data pointer is passed.
    if (!mkdtemp(directory.data()))
        return 1;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::string path = directory + "/" + name;
        if (bytes.empty() || !fixtures::WriteFile(path, bytes)) {
            std::fprintf(stderr, "bitmap_bench: %s could not be written\n", path.c_str());
            std::exit(1);
        }
        return path;
    };

    const fixtures::Picture indexed = benchPicture(2000, 1500, 8);
    fixtures::GifOptions plain;
    fixtures::GifOptions interlaced;
    interlaced.interlaced = true;
    const std::string gif = write("plain.gif", fixtures::GifFile(indexed, plain));
    const std::string gifInterlaced = write("interlaced.gif", fixtures::GifFile(indexed, interlaced));
    const std::string bmp24 = write("true.bmp", fixtures::BitmapFile(benchPicture(2000, 1500, 24)));
    // The options below hold only a pointer to this stream, so it must live until BitmapFile has
    // built the file.
    const std::vector<uint8_t> stream = benchRle8(indexed);
    fixtures::BitmapOptions rle;
    rle.compression = 1;
    rle.data = &stream;
    const std::string bmpRle8 = write("runs.bmp", fixtures::BitmapFile(indexed, rle));

    const std::string output = directory + "/out";
    for (const auto& [what, path] :
        { std::pair { "GIF 2000 x 1500", gif }, { "GIF 2000 x 1500 interlaced", gifInterlaced } }) {
        // Measured once per file, so both converters' ratios share the same numerator.
        const double ours = readBitmapMs(path);
        printLine(what, ours, "gif2rgb", converterMs({ "gif2rgb", "-1", "-o", output, path }));
        printLine(what, ours, "giftopnm", converterMs({ "giftopnm", path }));
    }
    printLine(
        "24-bit bitmap 2000 x 1500", readBitmapMs(bmp24), "bmptopnm", converterMs({ "bmptopnm", bmp24 }));
    printLine(
        "RLE8 bitmap 2000 x 1500", readBitmapMs(bmpRle8), "bmptopnm", converterMs({ "bmptopnm", bmpRle8 }));

    const std::string picture = write("viewer.bmp", fixtures::BitmapFile(benchPicture(640, 480, 24)));
    std::printf("viewer paint, 640 x 480 stretched to 400 x 300: %.3f ms\n", viewerPaintMs(hab, picture));

    std::filesystem::remove_all(directory);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
