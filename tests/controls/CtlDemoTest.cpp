// The demo program as a user runs it headless: the window of every control, written as a PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct CtlDemoRun : ::testing::Test {
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and it
        // holds the real name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "ctldemo-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    // std::system returns a wait status, not the exit code, so the code is unpacked here. A run
    // that did not exit normally gives -1, which matches no expected code.
    int run(const std::string& arguments)
    {
        const std::string command = std::string(CTLDEMO_PATH) + " " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::path directory;
};

// Reads four bytes, highest first: 00 00 01 40 gives 320. The caller must make sure that at + 3 is
// inside the vector.
uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
        | bytes[at + 3];
}

TEST_F(CtlDemoRun, SnapshotWritesTheWindowAsAPng)
{
    const std::filesystem::path file = directory / "demo.png";
    ASSERT_EQ(run("-snapshot " + file.string()), 0);
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so every offset read below
    // exists.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_GE(bigEndian32(bytes, 16), 240u);   // width and height of the whole window
    EXPECT_GE(bigEndian32(bytes, 20), 60u);
}

TEST_F(CtlDemoRun, SnapshotIntoADirectoryThatDoesNotExistFails)
{
    // A file that cannot be written exits with 1, a missing file name with 2.
    EXPECT_EQ(run("-snapshot " + (directory / "missing" / "demo.png").string()), 1);
    EXPECT_EQ(run("-snapshot"), 2);
}

}
