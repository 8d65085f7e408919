// The camera tool as a user runs it, against the simulated camera: one picture, one file.
#include "CameraFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each case gets a directory of its own and runs the tool through the shell, so it can judge only
// the exit status and the files left behind.
struct CamsnapRun : ::testing::Test {
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "camsnap-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs the string's own buffer; pattern holds
        // the real name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    int run(const std::string& arguments)
    {
        const std::string command = std::string(CAMSNAP_PATH) + " " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // -1 stands for a run without an exit status and cannot be mistaken for one, since those
        // lie between 0 and 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<uint8_t> read(const char* name)
    {
        std::ifstream in(directory / name, std::ios::binary);
        // A missing file reads as empty, so the size assertions stop a case before it indexes any
        // byte.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path directory;
};

TEST_F(CamsnapRun, WritesTheSimulatedCamerasPictureAsPgm)
{
    ASSERT_EQ(run("-sim -size 80x60 -bits 6 -wide -o " + (directory / "snap.pgm").string()), 0);
    const std::vector<uint8_t> bytes = read("snap.pgm");
    const std::string header = "P5\n80 60\n63\n";
    ASSERT_EQ(bytes.size(), header.size() + 4800);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            wrong += bytes[header.size() + y * 80 + x] != portio::TestPictureLevel(x, y, 80, 60, 6);
    EXPECT_EQ(wrong, 0);
}

TEST_F(CamsnapRun, WritesABitmapForABmpNameAndRefusesWhatTheCameraCannotDo)
{
    ASSERT_EQ(run("-sim -port 0x3BC -o " + (directory / "snap.bmp").string()), 0);
    const std::vector<uint8_t> bytes = read("snap.bmp");
    // With no size given the picture is 160x120: 78 header bytes, 256 palette entries of 4 bytes
    // and 19200 pixels make 20302.
    ASSERT_EQ(bytes.size(), 20302u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[46], 16);
    EXPECT_EQ(run("-sim -size 100x100 -o " + (directory / "odd.pgm").string()), 2);
    EXPECT_EQ(run("-sim -bits 5 -o " + (directory / "odd.pgm").string()), 2);
    EXPECT_EQ(run("-bogus"), 2);
    EXPECT_FALSE(std::filesystem::exists(directory / "odd.pgm"));
}

}
