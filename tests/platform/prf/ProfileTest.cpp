// Profile stand-in: real profile files in a scratch directory, written and read through the
// exports, then cut short, damaged and replaced under a reader's feet.
#include "ScratchDirectory.h"
#include "vlprf.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Each test works on one profile in its own scratch directory, opened before the test and closed
// after it. The write and read helpers go through the exports, and read folds value, miss and
// truncation into one string that a table can compare. Several tests replace the file on disk
// while the handle stays open, so they depend on a read returning what the file holds at that
// moment. Others inspect the directory itself, to see how a write replaces the file and which
// temporaries it removes.
struct ScratchProfile : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path.empty());
        path = scratch / "VANTOREL.INI";
        hini = PrfOpenProfile(NULLHANDLE, path.c_str());
        ASSERT_NE(hini, NULLHANDLE);
    }
    void TearDown() override { PrfCloseProfile(hini); }

    bool write(const char* application, const char* key, const std::string& data)
    {
        // The length is passed explicitly, so zero bytes inside data are stored and an empty
        // string is stored as an empty value. Removal needs a null pointer, which this helper
        // cannot pass.
        return PrfWriteProfileData(
            hini, application, key, const_cast<char*>(data.data()), ULONG(data.size()));
    }
    // The value, or "<missing>"; truncated reads are marked.
    std::string read(const char* application, const char* key, ULONG bufferSize = 256)
    {
        std::vector<char> buffer(bufferSize);
        ULONG size = bufferSize;
        BOOL whole = PrfQueryProfileData(hini, application, key, buffer.data(), &size);
        // size goes in as the buffer's capacity and comes back as the bytes delivered. Failure
        // with size 0 means missing, failure with bytes means truncated, and success with size 0
        // is an empty value.
        if (!whole && size == 0)
            return "<missing>";
        return std::string(buffer.data(), size) + (whole ? "" : "<cut>");
    }

    ScratchDirectory scratch;
    std::string path;
    HINI hini = NULLHANDLE;
};

TEST_F(ScratchProfile, ValuesAreKeptByApplicationAndKeyAcrossHandles)
{
    // The length of 7 is needed because the text starts with a zero byte; built from the literal
    // alone, the string would be empty.
    std::string binary("\x00\x01\xff\x00swp", 7);
    ASSERT_TRUE(write("Window", "Pos", binary));
    ASSERT_TRUE(write("Window", "Size", "big"));
    ASSERT_TRUE(write("Other", "Pos", ""));
    ASSERT_TRUE(write("Window", "Size", "small"));   // a second write replaces the value

    HINI second = PrfOpenProfile(NULLHANDLE, path.c_str());
    ASSERT_NE(second, NULLHANDLE);
    std::vector<char> buffer(64);
    ULONG size = ULONG(buffer.size());
    ASSERT_TRUE(PrfQueryProfileData(second, "Window", "Pos", buffer.data(), &size));
    EXPECT_EQ(std::string(buffer.data(), size), binary);
    EXPECT_TRUE(PrfCloseProfile(second));
    EXPECT_FALSE(PrfCloseProfile(second));

    struct Case {
        const char* why;
        const char* application;
        const char* key;
        ULONG bufferSize;
        std::string want;
    };
    // Name lists end each name with a zero and the list with one more: "Pos" and "Size" take 4 + 5
    // + 1 = 10 bytes. "Other" was written after "Window" yet is listed first, so the list does not
    // follow the order of writing. A buffer of 3 gets "sma" out of "small".
    const Case cases[] = {
        { "a replaced value", "Window", "Size", 256, "small" },
        { "an empty value", "Other", "Pos", 256, "" },
        { "a missing key", "Window", "Colour", 256, "<missing>" },
        { "a missing application", "Nobody", "Pos", 256, "<missing>" },
        { "a short buffer", "Window", "Size", 3, "sma<cut>" },
        { "the key names", "Window", nullptr, 256, std::string("Pos\0Size\0\0", 10) },
        { "the application names", nullptr, nullptr, 256, std::string("Other\0Window\0\0", 14) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(read(c.application, c.key, c.bufferSize), c.want);
    }
    // The size counts the value's bytes alone, embedded zeros included and no terminator added.
    ULONG length = 0;
    EXPECT_TRUE(PrfQueryProfileSize(hini, "Window", "Pos", &length));
    EXPECT_EQ(length, 7u);
}

TEST_F(ScratchProfile, NullDataRemovesAKeyAndANullKeyTheApplication)
{
    ASSERT_TRUE(write("A", "one", "1"));
    ASSERT_TRUE(write("A", "two", "2"));
    ASSERT_TRUE(write("B", "one", "1"));
    ASSERT_TRUE(PrfWriteProfileData(hini, "A", "one", nullptr, 0));
    // Removing one key leaves the application and its other keys: "two" and its zero, then the
    // closing zero, make 5 bytes.
    EXPECT_EQ(read("A", nullptr), std::string("two\0\0", 5));
    ASSERT_TRUE(PrfWriteProfileData(hini, "A", nullptr, nullptr, 0));
    EXPECT_EQ(read(nullptr, nullptr), std::string("B\0\0", 3));
    // A null key means the whole application, but a null application names nothing to remove and
    // is refused, as is a handle that was not opened here.
    EXPECT_FALSE(PrfWriteProfileData(hini, nullptr, "one", nullptr, 0));
    EXPECT_FALSE(PrfWriteProfileData(hini + 1000, "A", "one", nullptr, 0));
}

TEST_F(ScratchProfile, ACutOrDamagedFileReadsAsFarAsItsRecordsAreIntact)
{
    ASSERT_TRUE(write("A", "first", "one"));
    ASSERT_TRUE(write("B", "second", std::string(100, 'b')));
    const std::string whole = ReadWholeFile(path);
    // The search finds the value because neither "A" nor "first" contains "one". The sum is also
    // the offset at which the second record starts.
    const size_t firstRecordEnd = whole.find("one") + 3 + 4;   // the value, then its CRC

    // Every possible cut: the first record reads once it is whole, the second never does.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        WriteWholeFile(path, whole.substr(0, length));
        EXPECT_EQ(read("A", "first"), length >= firstRecordEnd ? "one" : "<missing>");
        EXPECT_EQ(read("B", "second"), "<missing>");
    }

    struct Case {
        const char* why;
        std::string bytes;
        std::string wantFirst;
    };
    // Counting back 20 bytes passes the 4 CRC bytes and lands in the run of 100 'b's, turning one
    // into 'c'. The lengths stay valid, so only the CRC can reveal the damage.
    std::string flipped = whole;
    flipped[whole.size() - 20] ^= 1;
    std::string huge = whole;
    huge.replace(firstRecordEnd + 8, 4, "\xff\xff\xff\xff");   // the second record claims 4 GiB of data
    const Case cases[] = {
        { "a flipped bit in the second record", flipped, "one" },
        { "a 4 GiB length", huge, "one" },
        { "another format", "[Window]\nPos=1\n", "<missing>" },
        { "the first record's name damaged", std::string(whole).replace(20, 1, "X"), "<missing>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteWholeFile(path, c.bytes);
        EXPECT_EQ(read("A", "first"), c.wantFirst);
        // The second record is missing even where only the first one's name was damaged and its
        // own bytes are intact: reading stops at the first bad record and does not look for a
        // later good one.
        EXPECT_EQ(read("B", "second"), "<missing>");
    }

    // Writing to a damaged profile keeps what was intact.
    WriteWholeFile(path, flipped);
    // The new record must not end up behind the damaged one, where reading would never reach it.
    // Finding both "one" and "3" shows that the write carried over the intact records and dropped
    // the rest.
    ASSERT_TRUE(write("C", "third", "3"));
    EXPECT_EQ(read("A", "first"), "one");
    EXPECT_EQ(read("C", "third"), "3");
}

TEST_F(ScratchProfile, AWriteReplacesTheFileAndNeverChangesItInPlace)
{
    ASSERT_TRUE(write("A", "key", "old"));
    std::string before = ReadWholeFile(path);
    std::string keeper = scratch / "keeper";
    ASSERT_EQ(link(path.c_str(), keeper.c_str()), 0);   // still names the old file after a rename

    ASSERT_TRUE(write("A", "key", "new"));

    // The hard link shares the old file's inode, so a write in place would show through it.
    // Unchanged bytes here and the new value under the profile's name mean that a different file
    // took over the name.
    EXPECT_EQ(ReadWholeFile(keeper), before);
    EXPECT_EQ(read("A", "key"), "new");
    EXPECT_EQ(ListTree(scratch.path), (std::set<std::string> { "VANTOREL.INI", "keeper" }));
}

// A writer process is killed at random moments; every read before and after sees one whole value.
TEST_F(ScratchProfile, ReadersSeeWholeValuesWhileAWriterIsKilled)
{
    // Every value is one character repeated 20,000 times, so a mixture of two writes shows up as a
    // differing character and a partial one as a wrong size.
    ASSERT_TRUE(write("A", "key", std::string(20000, '0')));
    for (int round = 0; round < 5; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit, so the child never returns into the test framework or the
            // fixture's TearDown; SIGKILL is what ends it.
            for (int i = 0;; ++i)
                write("A", "key", std::string(20000, char('0' + i % 10)));
        }
        // A failed ASSERT returns from the test at once, and without this guard the child would go
        // on writing. The check for a positive pid matters because kill with -1 would signal every
        // process it may reach.
        struct KillOnExit {
            pid_t pid;
            ~KillOnExit()
            {
                if (pid > 0 && kill(pid, SIGKILL) == 0)
                    waitpid(pid, nullptr, 0);
            }
        } writer { child };
        // The rounds make 50, 90, 130, 170 and 210 reads, so the kill falls at a different moment
        // of the writer's work each time.
        for (int reads = 0; reads < 50 + round * 40; ++reads) {
            std::string value = read("A", "key", 30000);
            ASSERT_EQ(value.size(), 20000u);
            ASSERT_EQ(value, std::string(20000, value[0]));
        }
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        // The child has been reaped and its number may be given to another process, so the guard
        // must no longer use it.
        writer.pid = -1;
        std::string value = read("A", "key", 30000);
        ASSERT_EQ(value, std::string(20000, value[0]));
    }
    ASSERT_TRUE(write("A", "key", "after"));
    // A killed writer may leave a temporary behind; the write just above has to clear it away
    // before the directory is listed.
    EXPECT_EQ(ListTree(scratch.path), std::set<std::string> { "VANTOREL.INI" });
}

// What a killed writer leaves is removed by the next writer of the same profile; other
// profiles' temporaries and files that only look alike stay.
TEST_F(ScratchProfile, TheNextWriterRemovesTheTemporariesOfAKilledWriter)
{
    // The leftovers that do get removed have exactly six characters after ".~prf.". Here "toolong"
    // has seven and "dir" three, one name belongs to another profile, and one lacks the marker.
    const std::set<std::string> kept = { "OTHER.INI.~prf.Q1w2E3", "VANTOREL.INI.backup",
        "VANTOREL.INI.~prf.toolong", "VANTOREL.INI.~prf.dir" };
    for (const char* name : { "VANTOREL.INI.~prf.AbC123", "VANTOREL.INI.~prf.zzzzzz" })
        WriteWholeFile(scratch / name, std::string(5000, 'x'));
    for (const std::string& name : kept)
        WriteWholeFile(scratch / name, "keep");
    // "subdir" has six characters, so the name alone would match; being a directory is what keeps
    // it. ListTree shows it with a trailing slash.
    ASSERT_EQ(mkdir((scratch / "VANTOREL.INI.~prf.subdir").c_str(), 0755), 0);

    ASSERT_TRUE(write("A", "key", "value"));

    std::set<std::string> want = kept;
    want.insert({ "VANTOREL.INI", "VANTOREL.INI.~prf.subdir/" });
    EXPECT_EQ(ListTree(scratch.path), want);
    EXPECT_EQ(read("A", "key"), "value");
}

TEST(ProfileOpen, ProfilesOnlyOpenWhereAFileCanBe)
{
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    ASSERT_EQ(mkdir((scratch / "dir").c_str(), 0755), 0);
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, ""), NULLHANDLE);
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, nullptr), NULLHANDLE);
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, (scratch / "dir").c_str()), NULLHANDLE);
    // The file itself need not exist yet, as the fixture's open shows, but the directory that
    // would hold it must.
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, (scratch / "missing/X.INI").c_str()), NULLHANDLE);

    // A system path: drive C maps to the scratch directory.
    setenv("VANTOREL_DRIVE_C", scratch.path.c_str(), 1);
    HINI hini = PrfOpenProfile(NULLHANDLE, "C:\\dir\\VANTOREL.INI");
    ASSERT_NE(hini, NULLHANDLE);
    char value[] = "x";
    EXPECT_TRUE(PrfWriteProfileData(hini, "A", "k", value, 1));
    // Looking at the disk shows that the drive and backslashes were translated, and that no file
    // literally named "C:\dir\VANTOREL.INI" was used.
    EXPECT_TRUE(std::filesystem::exists(scratch / "dir/VANTOREL.INI"));
    EXPECT_TRUE(PrfCloseProfile(hini));
}

}
