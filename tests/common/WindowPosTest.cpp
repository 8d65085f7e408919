// Window placement helpers on the headless window manager: positions saved to a real profile
// file, moved, restored; centring; placing in dialog units.
#include "WindowPos.h"
#include "PmTest.h"
#include "vlprf.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace {

// The tests create plain windows on a headless desktop, call a placement helper and read the
// resulting position back from the window manager. Saved positions go through a profile file in a
// scratch directory, where the tests also read and replace the raw record. Each test has its own
// directory, which is removed at the end together with the profile.
MRESULT EXPENTRY PlainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A queue on a headless desktop, a scratch directory for the profile.
struct PlacedWindows : ::testing::Test {
    void SetUp() override
    {
        pmtest::useHeadlessDisplay();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "Placed", PlainWindowProc, 0, 0));
        // mkdtemp replaces the X characters in the string it is given, so the pattern must be
        // writable and holds the real name only after the call.
        std::string pattern = testing::TempDir() + "vl-windowpos-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        profile = directory + "/WINDOWS.INI";
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        std::filesystem::remove_all(directory);
    }
    HWND make(HWND parent, LONG x, LONG y, LONG cx, LONG cy)
    {
        return WinCreateWindow(
            parent, "Placed", "", WS_VISIBLE, x, y, cx, cy, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    }
    // EXPECT is used because an ASSERT can't stand in a function that returns a value.
    SWP position(HWND hwnd)
    {
        SWP swp {};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }
    // Replaces the record under the same application and key that SaveWindowPos uses in these
    // tests, so a test can present any bytes to RestoreWindowPos.
    void store(const std::string& bytes)
    {
        HINI hini = PrfOpenProfile(hab, profile.c_str());
        ASSERT_NE(hini, NULLHANDLE);
        ASSERT_TRUE(
            PrfWriteProfileData(hini, "Talk", "Main", const_cast<char*>(bytes.data()), ULONG(bytes.size())));
        PrfCloseProfile(hini);
    }
    std::string stored()
    {
        char buffer[64];
        // The size goes in as the room in the buffer and comes back as the length of the record,
        // which may contain zero bytes.
        ULONG size = sizeof buffer;
        HINI hini = PrfOpenProfile(hab, profile.c_str());
        EXPECT_TRUE(PrfQueryProfileData(hini, "Talk", "Main", buffer, &size));
        PrfCloseProfile(hini);
        return std::string(buffer, size);
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    std::string directory;
    std::string profile;
};

// Puts four bytes together with the lowest first, so 2C 01 00 00 gives 300. Going through unsigned
// char keeps bytes from 0x80 up from being sign-extended, and reading single bytes needs no
// alignment.
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

TEST_F(PlacedWindows, AWindowSavedMovedAndRestoredComesBack)
{
    HWND hwnd = make(HWND_DESKTOP, 10, 20, 300, 200);
    ASSERT_TRUE(SaveWindowPos(hwnd, profile.c_str(), "Talk", "Main"));

    std::string record = stored();
    // The record is nine 32-bit words.
    ASSERT_EQ(record.size(), 36u);
    EXPECT_EQ(WordAt(record, 4), 200u);   // cy, cx, y, x follow the flags
    EXPECT_EQ(WordAt(record, 8), 300u);
    EXPECT_EQ(WordAt(record, 12), 20u);
    EXPECT_EQ(WordAt(record, 16), 10u);
    EXPECT_EQ(WordAt(record, 24), hwnd);

    // All four values differ from the saved ones, so each one that is restored can be told from
    // one left alone.
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 500, 400, 50, 60, SWP_MOVE | SWP_SIZE));
    // With FALSE only the position comes back and the size stays 50 by 60; the call with TRUE
    // below restores the size too.
    ASSERT_TRUE(RestoreWindowPos(hwnd, profile.c_str(), "Talk", "Main", FALSE));
    SWP moved = position(hwnd);
    EXPECT_EQ((std::array<LONG, 4> { moved.x, moved.y, moved.cx, moved.cy }),
        (std::array<LONG, 4> { 10, 20, 50, 60 }));

    ASSERT_TRUE(RestoreWindowPos(hwnd, profile.c_str(), "Talk", "Main", TRUE));
    SWP sized = position(hwnd);
    EXPECT_EQ((std::array<LONG, 4> { sized.x, sized.y, sized.cx, sized.cy }),
        (std::array<LONG, 4> { 10, 20, 300, 200 }));
}

TEST_F(PlacedWindows, NothingIsRestoredFromAMinimizedShortOrMissingRecord)
{
    HWND hwnd = make(HWND_DESKTOP, 10, 20, 300, 200);
    ASSERT_TRUE(SaveWindowPos(hwnd, profile.c_str(), "Talk", "Main"));
    std::string record = stored();
    ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, 500, 400, 50, 60, SWP_MOVE | SWP_SIZE));

    std::string minimized = record;
    // The flags are the first word of the record with the low byte first, so bits 8 to 15 are in
    // byte 1 and the constant is shifted down by 8 to match.
    minimized[1] = char(minimized[1] | (SWP_MINIMIZE >> 8));
    struct Case {
        const char* why;
        std::string bytes;   // empty: the key is removed
    };
    // The length must match exactly: both 20 bytes and 36 + 5 = 41 bytes are refused.
    const Case cases[] = {
        { "saved while minimized", minimized },
        { "a short record", record.substr(0, 20) },
        { "a longer record", record + "extra" },
        { "no record", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.bytes.empty()) {
            HINI hini = PrfOpenProfile(hab, profile.c_str());
            // Null data is what deletes a key. store() can't do this, since it passes a pointer
            // that is not null.
            ASSERT_TRUE(PrfWriteProfileData(hini, "Talk", "Main", nullptr, 0));
            PrfCloseProfile(hini);
        } else {
            store(c.bytes);
        }
        EXPECT_FALSE(RestoreWindowPos(hwnd, profile.c_str(), "Talk", "Main", TRUE));
        SWP now = position(hwnd);
        // A refused record must leave both position and size as they were, even though the call
        // asked for the size as well.
        EXPECT_EQ((std::array<LONG, 4> { now.x, now.y, now.cx, now.cy }),
            (std::array<LONG, 4> { 500, 400, 50, 60 }));
    }
    // The directory in this path does not exist, so no profile can be created there.
    std::string nowhere = directory + "/missing/WINDOWS.INI";
    EXPECT_FALSE(SaveWindowPos(hwnd, nowhere.c_str(), "Talk", "Main"));
    EXPECT_FALSE(RestoreWindowPos(hwnd, nowhere.c_str(), "Talk", "Main", TRUE));
}

TEST_F(PlacedWindows, CenterWindowPutsTheCentreOnTheParentsCentre)
{
    HWND parent = make(HWND_DESKTOP, 100, 50, 400, 301);
    struct Case {
        LONG cx, cy;
        LONG wantX, wantY;
    };
    // Parent and child are halved separately: for a width of 101 it is 400 / 2 - 101 / 2 = 200 -
    // 50 = 150, where (400 - 101) / 2 would give 149. The odd parent height 301 counts as 150.
    const Case cases[] = {
        { 100, 50, 150, 125 },     // 200 - 50, 150 - 25: the parent's own origin does not count
        { 101, 51, 150, 125 },     // halves rounded toward zero
        { 600, 400, -100, -50 },   // a child larger than its parent sticks out evenly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        // The starting point 7, 9 is none of the expected results, so a call that moved nothing
        // would fail.
        HWND child = make(parent, 7, 9, c.cx, c.cy);
        ASSERT_TRUE(CenterWindow(child));
        SWP placed = position(child);
        EXPECT_EQ(placed.x, c.wantX);
        EXPECT_EQ(placed.y, c.wantY);
        EXPECT_EQ(placed.cx, c.cx);
        WinDestroyWindow(child);
    }
    // A top-level window has the desktop as its parent and is centred on that.
    HWND top = make(HWND_DESKTOP, 0, 0, 100, 80);
    ASSERT_TRUE(CenterWindow(top));
    SWP desktop = position(HWND_DESKTOP);
    EXPECT_EQ(position(top).x, desktop.cx / 2 - 50);
    EXPECT_EQ(position(top).y, desktop.cy / 2 - 40);
}

TEST_F(PlacedWindows, SetDialogRectPlacesInDialogUnits)
{
    HWND hwnd = make(HWND_DESKTOP, 0, 0, 10, 10);
    POINTL want[2] = { { 20, 74 }, { 191, 131 } };
    // The points are converted in place from dialog units to pixels. The second pair is a width
    // and height, converted in the same way as a position.
    ASSERT_TRUE(WinMapDlgPoints(hwnd, want, 2, TRUE));
    // If units and pixels were equal, the test would also pass without any conversion.
    ASSERT_GT(want[1].x, 191);   // a dialog unit is more than a pixel wide with the dialog font

    ASSERT_TRUE(SetDialogRect(hwnd, 20, 74, 191, 131));
    SWP placed = position(hwnd);
    EXPECT_EQ((std::array<LONG, 4> { placed.x, placed.y, placed.cx, placed.cy }),
        (std::array<LONG, 4> { want[0].x, want[0].y, want[1].x, want[1].y }));
}

}
