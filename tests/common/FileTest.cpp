// File size and existence of real files in a scratch directory, names and wild cards.
#include "File.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace {

// Every test gets a fresh directory holding a file with content, an empty one, a hidden one and a
// folder with a file-like name, so each kind can be told apart.
struct ScratchFiles : ::testing::Test {
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern = testing::TempDir() + "vl-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test asks for them.
        std::ofstream(directory + "/notice.txt") << std::string(1234, 'n');
        std::ofstream(directory + "/empty.dat");
        std::ofstream(directory + "/.hidden.txt") << "h";
        std::filesystem::create_directory(directory + "/folder.txt");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string directory;
};

TEST_F(ScratchFiles, FileSizeIsTheSizeInBytesOrMinusOne)
{
    struct Case {
        const char* name;
        int64_t want;
    };
    // Zero is a real size, that of an empty file, so a missing name and a directory both give -1
    // instead.
    const Case cases[] = {
        { "notice.txt", 1234 },
        { "empty.dat", 0 },
        { "missing.txt", -1 },
        { "folder.txt", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileSize((directory + "/" + c.name).c_str()), c.want);
    }
    EXPECT_FALSE(std::filesystem::exists(directory + "/missing.txt"));   // asking creates nothing
}

TEST_F(ScratchFiles, FileExistsMatchesNormalFilesByNameOrPattern)
{
    struct Case {
        const char* pattern;
        bool want;
    };
    // Letter case is ignored, and ? stands for one character, so n?.txt cannot match notice.txt.
    // The pattern *.txt is true through notice.txt alone, since the other two .txt names do not
    // count.
    const Case cases[] = {
        { "notice.txt", true }, { "NOTICE.TXT", true }, { "*.txt", true }, { "not?ce.*", true },
        { "*.dat", true }, { "*.*", true }, { "missing.txt", false }, { "*.bmp", false }, { "n?.txt", false },
        { "folder.txt", false },    // a directory is not a normal file
        { ".hidden.txt", false },   // nor is a hidden one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FileExists((directory + "/" + c.pattern).c_str()), c.want);
    }
    EXPECT_FALSE(FileExists((directory + "/nowhere/*.txt").c_str()));
}

}
