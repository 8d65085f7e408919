// BitmapViewTest.cpp: ReadBitmap, CreateBitmap and the bitmap viewer on picture files made by the
// tests, headless: the pixel data and headers handed out, the viewer's pixels, its placement
// flags, and every warning box's text (each box dismissed through the test driver).
#include "ControlsFixture.h"
#include "ImageFiles.h"

#include "vlctrls.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using fixtures::BitmapFile;
using fixtures::BitmapOptions;
using fixtures::LayoutRows;
using fixtures::PatternPicture;
using fixtures::Picture;

namespace {

// The tests' files in a private directory, and the warning boxes that came up, dismissed with
// Enter as soon as each shows.
struct BitmapViewTest : ControlTest {
    // The base class goes first because it provides the anchor block that BitmapViewRegister
    // needs. An ASSERT in here keeps the test body from running without a directory or a window
    // class.
    void SetUp() override
    {
        ControlTest::SetUp();
        std::string pattern = testing::TempDir() + "vl-bitmapview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        ASSERT_TRUE(BitmapViewRegister(hab));
    }
    // Errors while removing files are ignored instead of thrown, so the base class is torn down in
    // any case.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        ControlTest::TearDown();
    }
    // Returns the full path, so a test can create a file right inside its table of cases. A failed
    // write is reported without stopping, because an ASSERT can't be used in a function that
    // returns a value.
    std::string file(const std::string& name, const std::string& bytes)
    {
        std::string path = directory + "/" + name;
        EXPECT_TRUE(fixtures::WriteFile(path, bytes));
        return path;
    }
    // Dismisses every warning box that shows until the queue runs dry, recording their texts.
    void catchWarnings()
    {
        Later([this] {
            HWND focus = WinQueryFocus(HWND_DESKTOP);
            HWND client = WinQueryWindow(focus, QW_PARENT);
            // A warning box is recognised by the focus being on a window with the text "OK" whose
            // parent has a text of its own. If there is none, the chain ends here and has to be
            // armed again before the next call that may warn.
            if (!focus || pmtest::windowText(focus) != "OK" || pmtest::windowText(client).empty())
                return;
            // The text is read before Enter is pressed, since the box is gone afterwards.
            warnings.push_back(pmtest::windowText(client));
            PressKey(VK_NEWLINE);
            catchWarnings();   // a second box would be caught too
        });
    }
    // Running the queue dry lets a callback that is still armed finish. Moving the list out leaves
    // it empty for the next case.
    std::vector<std::string> takeWarnings()
    {
        pmtest::runUntilIdle(hab);
        return std::move(warnings);
    }
    // Pending messages are handled before the return, so the window has been painted when a test
    // looks at its pixels.
    HWND makeViewer(LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE)
    {
        HWND viewer = WinCreateWindow(
            owner, BITMAP_VIEWER_CLASS, "", style, x, y, cx, cy, owner, HWND_TOP, 7, nullptr, nullptr);
        pmtest::runUntilIdle(hab);
        return viewer;
    }
    void load(HWND viewer, const std::string& path, ULONG flags)
    {
        // Armed before the message is sent, because a warning box that comes up during the load
        // has to be dismissed from within that call.
        catchWarnings();
        Send(viewer, BVM_LOADFILE, MPFROMP(path.c_str()), MPFROMLONG(flags));
        pmtest::runUntilIdle(hab);
    }
    BITMAPINFOHEADER shown(HWND viewer)
    {
        // The values of 99 show whether the viewer really fills in the fields; without a bitmap it
        // has to write zeros over them.
        BITMAPINFOHEADER header { sizeof(BITMAPINFOHEADER), 99, 99, 99, 99 };
        Send(viewer, BVM_QUERYBITMAPPARAMS, MPFROMP(&header));
        return header;
    }

    std::string directory;
    std::vector<std::string> warnings;
};

// A 24-bit picture of four quadrants: red top left, green top right, blue bottom left, white.
Picture Quadrants(int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(y < height / 2 ? (x < width / 2 ? 0xFF0000 : 0x00FF00)
                                                    : (x < width / 2 ? 0x0000FF : 0xFFFFFF));
    return picture;
}

}

TEST_F(BitmapViewTest, ReadBitmapHandsOutTheHeaderTableAndRows)
{
    struct Case {
        const char* name;
        Picture picture;
        ULONG size;
    };
    // Each row is padded to a multiple of 4 bytes. Three 24-bit pixels take 9 bytes, padded to 12,
    // and two rows make 24; 33 one-bit pixels take 5 bytes, padded to 8; five 8-bit pixels are
    // padded to 8, and three rows make 24. The mixed-case extension must be accepted too.
    const Case cases[] = {
        { "wide.Bmp", PatternPicture(3, 2, 24), 24 },
        { "one.bmp", PatternPicture(33, 1, 1), 8 },
        { "eight.gif", PatternPicture(5, 3, 8), 24 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes
            = std::string(c.name).ends_with(".gif") ? fixtures::GifFile(c.picture) : BitmapFile(c.picture);
        std::string path = file(c.name, bytes);
        BITMAPINFOHEADER2 header;
        // The fill makes a header field that ReadBitmap leaves unwritten fail its check below.
        std::memset(&header, 0x77, sizeof header);
        RGB2 table[256];
        std::memset(table, 0x5A, sizeof table);
        ULONG size = 0;
        // No warning is expected, but if one came up it would be dismissed and reported by the
        // check below instead of blocking the test.
        catchWarnings();
        PBYTE pixels = ReadBitmap(path.c_str(), &header, table, &size);
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(takeWarnings().empty());
        // The header comes back with the full length of BITMAPINFOHEADER2, whatever header the
        // file had; the GIF has none of this kind.
        EXPECT_EQ(header.cbFix, 64u);
        EXPECT_EQ(header.cx, ULONG(c.picture.width));
        EXPECT_EQ(header.cy, ULONG(c.picture.height));
        EXPECT_EQ(header.cPlanes, 1);
        EXPECT_EQ(header.cBitCount, c.picture.bitCount);
        EXPECT_EQ(header.ulCompression, 0u);
        EXPECT_EQ(header.cclrUsed, 0u);
        EXPECT_EQ(header.ulIdentifier, 0u);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + size), LayoutRows(c.picture));
        // A 24-bit picture has no colour table, a 1-bit one has 2 entries and an 8-bit one has
        // 256.
        const size_t entries = c.picture.bitCount == 24 ? 0 : size_t(1) << c.picture.bitCount;
        // All 256 places are visited, not just the used ones, so a write past the end of the
        // picture's own table is noticed.
        for (size_t i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(table[i].fcOptions, 0x5A) << "the options byte stays the caller's";
            if (i >= entries) {
                EXPECT_EQ(table[i].bRed, 0x5A) << "no entry beyond 2^bits";
                continue;
            }
            EXPECT_EQ(table[i].bRed, c.picture.palette[i].red);
            EXPECT_EQ(table[i].bGreen, c.picture.palette[i].green);
            EXPECT_EQ(table[i].bBlue, c.picture.palette[i].blue);
        }
        // The rows belong to the caller, who gives them back through FreeBitmapData.
        FreeBitmapData(pixels);
    }
}

TEST_F(BitmapViewTest, EveryFailedReadShowsOneWarningWithItsText)
{
    std::vector<uint8_t> shortStream = { 2, 5, 0, 0 };
    BitmapOptions early;
    early.compression = 1;
    // The options keep only a pointer, so the stream must live until BitmapFile has built the
    // bytes.
    early.data = &shortStream;
    std::string badLength = BitmapFile(PatternPicture(4, 4, 8));
    // The file header of a BMP takes 14 bytes, so byte 14 is the low byte of the length of the
    // bitmap header that follows.
    badLength[14] = 100;
    const std::string missing = directory + "/missing.bmp";
    // The warning's opening words, the slash, 240 letters and the extension already exceed 259
    // characters, so the text is cut however short the directory is.
    const std::string longName = directory + "/" + std::string(240, 'n') + ".bmp";
    struct Case {
        const char* why;
        std::string path;
        std::string warning;
    };
    // The .png file is never created, yet the warning is about its extension: the format is
    // settled before the file is opened.
    const Case cases[] = {
        { "no extension", file("picture", BitmapFile(PatternPicture(2, 2, 8))),
            "Can't deduce bitmap format from file extension: " + directory + "/picture" },
        { "an extension of another format", directory + "/p.png",
            "Can't deduce bitmap format from file extension: " + directory + "/p.png" },
        { "no such file", missing, "Can't open file: " + missing },
        { "a header of no known length", file("h.bmp", badLength),
            "Can't read file header of " + directory + "/h.bmp: bad bitmap header length" },
        { "an RLE stream that ends early", file("e.rle", BitmapFile(PatternPicture(3, 3, 8), early)),
            "Can't read file data of " + directory + "/e.rle: compressed data ends early" },
        { "a text longer than 259 characters is cut there", longName,
            ("Can't open file: " + longName).substr(0, 259) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BITMAPINFOHEADER2 header {};
        RGB2 table[256] {};
        ULONG size = 0;
        catchWarnings();
        EXPECT_EQ(ReadBitmap(c.path.c_str(), &header, table, &size), nullptr);
        // Comparing with a list of one entry also rules out a second box for the same failure.
        EXPECT_EQ(takeWarnings(), std::vector<std::string> { c.warning });
    }
}

TEST_F(BitmapViewTest, CreateBitmapMakesTheBitmapTheHeaderDescribes)
{
    Picture picture = PatternPicture(6, 4, 8);
    std::string path = file("c.bmp", BitmapFile(picture));
    BITMAPINFOHEADER2 header {};
    RGB2 table[256] {};
    ULONG size = 0;
    PBYTE pixels = ReadBitmap(path.c_str(), &header, table, &size);
    ASSERT_NE(pixels, nullptr);
    HBITMAP bitmap = CreateBitmap(hab, &header, table, pixels);
    ASSERT_NE(bitmap, NULLHANDLE);
    BITMAPINFOHEADER2 made {};
    // The length has to be set before the query, as it tells how much of the header may be filled
    // in.
    made.cbFix = sizeof made;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(bitmap, &made));
    EXPECT_EQ(made.cx, 6u);
    EXPECT_EQ(made.cy, 4u);
    EXPECT_EQ(made.cBitCount, 8);
    GpiDeleteBitmap(bitmap);

    // A depth of 16 is refused although the rest of the header is still the one that worked above.
    // The depth is put back before the width is set to 0, so the next refusal does not come from
    // it.
    header.cBitCount = 16;
    EXPECT_EQ(CreateBitmap(hab, &header, table, pixels), NULLHANDLE);
    header.cBitCount = 8;
    header.cx = 0;
    EXPECT_EQ(CreateBitmap(hab, &header, table, pixels), NULLHANDLE);
    EXPECT_EQ(CreateBitmap(hab, &header, nullptr, pixels), NULLHANDLE);
    // CreateBitmap does not take over the rows. They serve several calls here and are released
    // once at the end.
    FreeBitmapData(pixels);
}

TEST_F(BitmapViewTest, AnEmptyViewerIsBlackAndReportsNoBitmap)
{
    HWND viewer = makeViewer(10, 10, 30, 20);
    ASSERT_NE(viewer, NULLHANDLE);
    // All 600 pixels of the window are black, with no border or other drawing.
    EXPECT_EQ(InkOf(viewer, 0x000000).count, 30 * 20);
    BITMAPINFOHEADER header = shown(viewer);
    EXPECT_EQ(header.cx, 0);
    EXPECT_EQ(header.cBitCount, 0);
}

TEST_F(BitmapViewTest, WithoutFlagsThePictureIsStretchedOverTheWindow)
{
    HWND viewer = makeViewer(10, 10, 40, 30);
    // The 8 by 6 picture is stretched by 5 in both directions to 40 by 30, so each quadrant of 4
    // by 3 covers 20 by 15 pixels.
    load(viewer, file("q.bmp", BitmapFile(Quadrants(8, 6))), 0);
    EXPECT_TRUE(takeWarnings().empty());
    SWP pos {};
    WinQueryWindowPos(viewer, &pos);
    EXPECT_EQ(pos.cx, 40);
    EXPECT_EQ(pos.cy, 30);
    // The viewer reports the picture's own size, not the stretched one.
    BITMAPINFOHEADER header = shown(viewer);
    EXPECT_EQ(header.cx, 8);
    EXPECT_EQ(header.cy, 6);
    EXPECT_EQ(header.cPlanes, 1);
    EXPECT_EQ(header.cBitCount, 24);
    // Window coordinates run bottom up: the picture's top lines are at the window's top.
    EXPECT_EQ(InkOf(viewer, 0xFF0000, RECTL { 0, 15, 20, 30 }).count, 20 * 15);
    EXPECT_EQ(InkOf(viewer, 0x00FF00, RECTL { 20, 15, 40, 30 }).count, 20 * 15);
    EXPECT_EQ(InkOf(viewer, 0x0000FF, RECTL { 0, 0, 20, 15 }).count, 20 * 15);
    EXPECT_EQ(InkOf(viewer, 0xFFFFFF, RECTL { 20, 0, 40, 15 }).count, 20 * 15);
}

TEST_F(BitmapViewTest, FlagsSizeToThePictureThenCentreAndShow)
{
    struct Place {
        LONG cx, cy, x, y;
    };
    struct Case {
        ULONG flags;
        Place want;
        bool visible;
    };
    // Centring uses the size after the window has been fitted to the picture: (400 - 64) / 2 =
    // 168, whereas the old width of 20 would give 190. Without BVF_CENTER the position 5, 7 is
    // kept, and without BVF_SIZETOBITMAP the size is.
    const Case cases[] = {
        { BVF_SIZETOBITMAP, { 64, 48, 5, 7 }, false },
        { BVF_CENTER, { 20, 30, (400 - 20) / 2, (300 - 30) / 2 }, false },
        { BVF_SIZETOBITMAP | BVF_CENTER, { 64, 48, (400 - 64) / 2, (300 - 48) / 2 }, false },
        { BVF_SIZETOBITMAP | BVF_CENTER | BVF_SHOW, { 64, 48, 168, 126 }, true },
    };
    std::string path = file("sixty-four.dib", BitmapFile(Quadrants(64, 48)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Style 0 creates the viewer hidden, so only BVF_SHOW can have made it visible.
        HWND viewer = makeViewer(5, 7, 20, 30, 0);
        load(viewer, path, c.flags);
        SWP pos {};
        WinQueryWindowPos(viewer, &pos);
        EXPECT_EQ(pos.cx, c.want.cx);
        EXPECT_EQ(pos.cy, c.want.cy);
        EXPECT_EQ(pos.x, c.want.x);
        EXPECT_EQ(pos.y, c.want.y);
        EXPECT_EQ(bool(WinIsWindowVisible(viewer)), c.visible);
        WinDestroyWindow(viewer);
    }
}

TEST_F(BitmapViewTest, AOneBitPictureIsDrawnInItsOwnTwoColours)
{
    Picture picture;
    picture.width = 4;
    picture.height = 2;
    picture.bitCount = 1;
    picture.palette = { GbmRgb { 0, 0, 255 }, GbmRgb { 255, 255, 0 } };   // blue, yellow
    // Both lines are the same, with entry 0 on the left and entry 1 on the right. Stretched by 10,
    // each half is 20 by 20 pixels. As neither colour is black or white, default colours in place
    // of the file's table would fail.
    picture.pixels = { 0, 0, 1, 1, 0, 0, 1, 1 };
    HWND viewer = makeViewer(10, 10, 40, 20);
    load(viewer, file("mono.bmp", BitmapFile(picture)), 0);
    EXPECT_EQ(InkOf(viewer, 0x0000FF, RECTL { 0, 0, 20, 20 }).count, 20 * 20);
    EXPECT_EQ(InkOf(viewer, 0xFFFF00, RECTL { 20, 0, 40, 20 }).count, 20 * 20);
}

TEST_F(BitmapViewTest, AFailedSecondLoadKeepsTheFirstPictureWhole)
{
    const std::string first = file("first.bmp", BitmapFile(Quadrants(8, 6)));
    // Its header reads (a 16 x 16 picture); its data ends early.
    const std::vector<uint8_t> shortStream = { 16, 3, 0, 0, 4, 3 };
    BitmapOptions early;
    early.compression = 1;
    early.data = &shortStream;
    const std::string damaged = BitmapFile(PatternPicture(16, 16, 8), early);
    // This name is refused for its length, with a warning of its own, before any attempt to open
    // the file. The expected text is cut at 259 characters like the others.
    const std::string tooLong = directory + "/" + std::string(300, 'x') + ".bmp";
    struct Case {
        const char* why;
        std::string path;
        std::string warning;
    };
    const Case cases[] = {
        { "a file that cannot be opened", directory + "/gone.gif",
            "Can't open file: " + directory + "/gone.gif" },
        { "a damaged file", file("damaged.bmp", damaged),
            "Can't read file data of " + directory + "/damaged.bmp: compressed data ends early" },
        { "a name longer than the record keeps", tooLong, ("File name too long: " + tooLong).substr(0, 259) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND viewer = makeViewer(10, 10, 40, 30);
        load(viewer, first, 0);
        ASSERT_TRUE(takeWarnings().empty());
        // The flag asks for a new size, which a failed load must not apply: the pixel counts below
        // hold only while the window is still 40 by 30.
        load(viewer, c.path, BVF_SIZETOBITMAP);
        EXPECT_EQ(takeWarnings(), std::vector<std::string> { c.warning });
        BITMAPINFOHEADER header = shown(viewer);
        EXPECT_EQ(header.cx, 8);
        EXPECT_EQ(header.cy, 6);
        // Forces a repaint, so the picture must come from what the viewer still keeps and not from
        // pixels left on the screen.
        WinInvalidateRect(viewer, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(InkOf(viewer, 0xFF0000, RECTL { 0, 15, 20, 30 }).count, 20 * 15);
        EXPECT_EQ(InkOf(viewer, 0xFFFFFF, RECTL { 20, 0, 40, 15 }).count, 20 * 15);
        WinDestroyWindow(viewer);
    }
}

// A warning box nobody can dismiss would hold a headless demo for ever: the limit ends it. Under
// a sanitizer one snapshot alone takes up to a minute on two busy cores.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* DEMO_TIME_LIMIT = "timeout 150 ";
#else
// The timeout command ends the demo and returns a status other than 0, which the check on
// std::system turns into a failure. The blank at the end separates it from the program's path.
constexpr const char* DEMO_TIME_LIMIT = "timeout 60 ";
#endif

TEST_F(BitmapViewTest, TheDemoShowsThePictureNamedOnItsCommandLine)
{
    // Runs the demo as a process of its own and returns the bytes of the PNG it wrote. Each run
    // overwrites the same stderr file, so errors() has to be called before the next snapshot. The
    // arguments go to the shell unquoted, so paths must not contain blanks.
    auto snapshot = [&](const std::string& arguments, const std::string& name) {
        const std::string png = directory + "/" + name;
        const std::string command = DEMO_TIME_LIMIT + std::string(CTLDEMO_PATH) + " -snapshot " + png + " "
            + arguments + " 2>" + directory + "/stderr";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(png, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto errors = [&] {
        std::ifstream in(directory + "/stderr");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string empty = snapshot("", "empty.png");
    // A picture that was not written would read as an empty string, and the comparisons with it
    // below would then prove nothing.
    ASSERT_FALSE(empty.empty());
    // The files are compared byte by byte, which relies on equal screens giving equal PNG files.
    EXPECT_NE(snapshot(file("red.bmp", BitmapFile(Quadrants(8, 6))), "red.png"), empty);
    // A picture that can't be loaded is no failure of the demo: it still exits with 0 and writes
    // its snapshot, and reports the reason on stderr.
    EXPECT_EQ(snapshot(directory + "/absent.gif", "absent.png"), empty) << "the viewer stays black";
    EXPECT_EQ(errors(), "ctldemo: " + directory + "/absent.gif: cannot be opened\n");
    // Its header reads; its pixel data ends early.
    const std::vector<uint8_t> shortStream = { 16, 3, 0, 0, 4, 3 };
    BitmapOptions early;
    early.compression = 1;
    early.data = &shortStream;
    const std::string damaged = file("damaged.bmp", BitmapFile(PatternPicture(16, 16, 8), early));
    EXPECT_EQ(snapshot(damaged, "damaged.png"), empty) << "the viewer stays black";
    EXPECT_EQ(errors(), "ctldemo: " + damaged + ": compressed data ends early\n");
}
