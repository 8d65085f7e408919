// Files, searches, path translation and devices, on a private temporary directory that
// stands in for drive C; and the limit on open handles.
#include "vlos2.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/resource.h>

namespace {

// Each test gets an empty directory of its own and points VANTOREL_DRIVE_C at it, so that "C:\\X"
// means root + "/X". TearDown unsets the variable and deletes the directory with all that the test
// left there.
struct DriveC : ::testing::Test {
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlos2-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so root may be taken from pattern
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("VANTOREL_DRIVE_C", root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VANTOREL_DRIVE_C");
        std::filesystem::remove_all(root);
    }
    void makeFile(const std::string& relative, const std::string& contents)
    {
        // Creates the directories on the way, so "SUB/INNER.TXT" needs no separate step. For a
        // plain name the parent is root, which exists already.
        std::filesystem::create_directories((std::filesystem::path(root) / relative).parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // contents are in the file before the caller goes on.
        std::ofstream(std::filesystem::path(root) / relative, std::ios::binary) << contents;
    }
    std::string root;
};

// Turns a refusal into a text that equals no expected path, so a failed translation shows up as a
// readable mismatch in the comparison.
std::string translate(const char* path)
{
    char native[CCHMAXPATH * 4];
    return VlTranslatePath(path, native, sizeof native) ? native : "(refused)";
}

// Collects the names a search finds, one entry per call, until a call fails or returns no entry. A
// set is used because the order of directory entries is not fixed. A search that fails at the
// start gives an empty set, the same as one without matches, so tests that care about the error
// call DosFindFirst themselves.
std::set<std::string> findAll(const char* pattern, ULONG attributes)
{
    std::set<std::string> names;
    // HDIR_CREATE asks for a new search handle; the call replaces the value, which is how the end
    // of the function knows whether there is a handle to close.
    HDIR search = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET result = DosFindFirst(pattern, &search, attributes, &found, sizeof found, &count, FIL_STANDARD);
    while (result == NO_ERROR && count == 1) {
        // The name is taken by its stored length and not up to a terminating zero.
        names.insert(std::string(found.achName, found.cchName));
        result = DosFindNext(search, &found, sizeof found, &count);
    }
    if (search != HDIR_CREATE)
        DosFindClose(search);
    return names;
}

}

TEST_F(DriveC, PathsTranslate)
{
    struct Case {
        const char* path;
        std::string want;
    };
    // A drive letter of either case or a leading backslash puts the path under root. A relative
    // path only has its separators turned, as "sub\\dir\\file" becomes "sub/dir/file", and a path
    // that starts with a slash is native already and stays as it is.
    const Case cases[] = {
        { "C:\\VANTOREL\\VLTALK.NOT", root + "/VANTOREL/VLTALK.NOT" },
        { "c:\\", root + "/" },
        { "C:", root + "/" },
        { "\\VANTOREL", root + "/VANTOREL" },
        { "sub\\dir\\file", "sub/dir/file" },
        { "/tmp/native", "/tmp/native" },
        { "vltalk.not", "vltalk.not" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(translate(c.path), c.want);
    }
    // Four bytes cannot hold the translated path; the call must report that by its result instead
    // of giving back a shortened path.
    char tiny[4];
    EXPECT_FALSE(VlTranslatePath("C:\\LONG\\NAME", tiny, sizeof tiny));
}

// Names are found whatever their case, as on the system's own file systems; a name that exists
// exactly is taken as it is, and what exists in no case is made as written.
TEST_F(DriveC, PathsNameTheFileThatExistsWhateverTheCase)
{
    makeFile("Vantorel/Vantorel.exe", "exe");
    makeFile("Vantorel/Docs/Read Me.txt", "doc");
    // The pairs in "twins" need a temporary directory on a file system that tells case apart;
    // elsewhere "a" and "A" would be one file.
    makeFile("twins/a", "lower");
    makeFile("twins/A", "upper");
    // Neither "bB" nor "Bb" is exactly "BB", so the choice needs a fixed rule. The expected "Bb"
    // comes first in byte order ('B' is 0x42, 'b' is 0x62), though it is created last, so taking
    // the older file would fail.
    makeFile("twins/bB", "second");
    makeFile("twins/Bb", "first");
    struct Case {
        std::string path;
        std::string want;
    };
    // Each part of a path is matched by itself: in "C:\\VANTOREL\\NEW\\FILE.TXT" the first
    // directory takes the spelling found on disk, while the two missing parts stay as written. The
    // last case shows that native paths are matched too.
    const Case cases[] = {
        { "C:\\VANTOREL\\VANTOREL.EXE", root + "/Vantorel/Vantorel.exe" },
        { "C:\\vantorel\\docs\\READ ME.TXT", root + "/Vantorel/Docs/Read Me.txt" },
        { "C:\\VANTOREL\\", root + "/Vantorel/" },
        { "C:\\VANTOREL\\NEW\\FILE.TXT", root + "/Vantorel/NEW/FILE.TXT" },
        { "C:\\TWINS\\a", root + "/twins/a" },
        { "C:\\TWINS\\A", root + "/twins/A" },
        { "C:\\TWINS\\BB", root + "/twins/Bb" },
        { "C:\\MISSING\\VANTOREL", root + "/MISSING/VANTOREL" },
        { root + "/VANTOREL/VANTOREL.EXE", root + "/Vantorel/Vantorel.exe" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(translate(c.path.c_str()), c.want);
    }

    HFILE file = NULLHANDLE;
    ULONG action = 0;
    // Opening must go through the same matching as VlTranslatePath. Reading back "exe" proves that
    // the existing file was opened, and FAIL_IF_NEW keeps a miss from creating an upper-case one.
    ASSERT_EQ(DosOpen("C:\\VANTOREL\\VANTOREL.EXE", &file, &action, 0, FILE_NORMAL,
                  OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                  OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
        NO_ERROR);
    char bytes[8] = {};
    ULONG got = 0;
    EXPECT_EQ(DosRead(file, bytes, sizeof bytes, &got), NO_ERROR);
    EXPECT_EQ(std::string(bytes, got), "exe");
    DosClose(file);
    // The directory part of a search pattern is matched without regard to case as well, while the
    // name comes back as it is stored.
    EXPECT_EQ(findAll("C:\\VANTOREL\\DOCS\\*", FILE_NORMAL), std::set<std::string> { "Read Me.txt" });
}

TEST_F(DriveC, OpenActionsCreateReplaceAndRefuseAsAsked)
{
    struct Case {
        const char* why;
        bool exists;
        ULONG flags;
        APIRET wantResult;
        ULONG wantAction;
        std::string wantContents;
    };
    const Case cases[] = {
        { "open an existing file", true, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, NO_ERROR,
            FILE_EXISTED, "old" },
        { "a missing file is not created", false, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
            ERROR_OPEN_FAILED, 0, "" },
        { "create a missing file", false, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, NO_ERROR,
            FILE_CREATED, "" },
        { "replace empties it", true, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, NO_ERROR,
            FILE_TRUNCATED, "" },
        { "fail if it exists", true, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
            ERROR_OPEN_FAILED, 0, "old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a known state: the file left by the case before is removed, then
        // made again only if the case wants it. Removing a missing file is no error here.
        std::filesystem::remove(root + "/F.DAT");
        if (c.exists)
            makeFile("F.DAT", "old");
        HFILE file = 0;
        ULONG action = 0;
        APIRET result = DosOpen("C:\\F.DAT", &file, &action, 0, FILE_NORMAL, c.flags,
            OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
        EXPECT_EQ(result, c.wantResult);
        // A refused open leaves no handle to read or close, so the action and the contents are
        // compared for successful opens only.
        if (result != NO_ERROR)
            continue;
        EXPECT_EQ(action, c.wantAction);
        char buffer[16] = {};
        ULONG read = 0;
        EXPECT_EQ(DosRead(file, buffer, sizeof buffer, &read), NO_ERROR);
        // This tells opening from replacing: an opened file still gives the three bytes "old", a
        // replaced or new one gives none.
        EXPECT_EQ(std::string(buffer, read), c.wantContents);
        EXPECT_EQ(DosClose(file), NO_ERROR);
    }
}

TEST_F(DriveC, WrittenBytesReadBackAndSizeIsQueried)
{
    HFILE file = 0;
    ULONG action = 0;
    // Shortened as text, this path would be C:\OUT.BIN and the open would succeed. DATA does not
    // exist, so the ".." after it must not be folded away before the directory is looked for.
    ASSERT_EQ(DosOpen("C:\\DATA\\..\\OUT.BIN", &file, &action, 0, FILE_NORMAL,
                  OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_READWRITE, nullptr),
        static_cast<APIRET>(ERROR_PATH_NOT_FOUND))
        << "a missing directory on the way";
    ASSERT_EQ(DosOpen("C:\\OUT.BIN", &file, &action, 0, FILE_NORMAL,
                  OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_READWRITE, nullptr),
        NO_ERROR);
    // Line feeds and a zero byte in the middle would show any text conversion or any stop at a
    // zero. With the terminating zero, sizeof gives 18 bytes, and all 18 are written and compared.
    const char bytes[] = "P5\n160 120\n63\n\0\x01\x02";
    ULONG written = 0;
    ASSERT_EQ(DosWrite(file, bytes, sizeof bytes, &written), NO_ERROR);
    EXPECT_EQ(written, sizeof bytes);
    FILESTATUS3 status {};
    ASSERT_EQ(DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.cbFile, sizeof bytes);
    // Preset to 99, so the 0 must have been written by the call. Without this move back to the
    // start, the read would begin behind the written bytes.
    ULONG position = 99;
    ASSERT_EQ(DosSetFilePtr(file, 0, FILE_BEGIN, &position), NO_ERROR);
    EXPECT_EQ(position, 0u);
    char back[sizeof bytes] = {};
    ULONG read = 0;
    ASSERT_EQ(DosRead(file, back, sizeof back, &read), NO_ERROR);
    EXPECT_EQ(read, sizeof bytes);
    EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);
    // Reading at the end of the file succeeds with a count of 0, so callers must look at the count
    // and not wait for an error.
    EXPECT_EQ(DosRead(file, back, sizeof back, &read), NO_ERROR);
    EXPECT_EQ(read, 0u) << "end of file";
    EXPECT_EQ(DosClose(file), NO_ERROR);
    EXPECT_EQ(DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status),
        static_cast<APIRET>(ERROR_INVALID_HANDLE));

    ASSERT_TRUE(std::filesystem::create_directory(root + "/DIR"));
    EXPECT_EQ(DosOpen("C:\\DIR", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                  OPEN_ACCESS_READONLY, nullptr),
        static_cast<APIRET>(ERROR_ACCESS_DENIED))
        << "a directory is no file";
}

TEST_F(DriveC, SearchesMatchWildCardsAndAttributes)
{
    // The contents differ in length so that a size can be told from another, and the names differ
    // in case, in a leading dot and in depth.
    makeFile("A.TXT", "1");
    makeFile("b.txt", "22");
    makeFile("C.DAT", "333");
    makeFile(".hidden.txt", "4");
    makeFile("SUB/INNER.TXT", "5");

    // The pattern matches whatever the case, and ".hidden.txt" is left out because a name with a
    // leading dot counts as hidden and FILE_HIDDEN is not asked for.
    EXPECT_EQ(findAll("C:\\*.TXT", FILE_NORMAL), (std::set<std::string> { "A.TXT", "b.txt" }));
    EXPECT_EQ(findAll("C:\\*.*", FILE_NORMAL), (std::set<std::string> { "A.TXT", "b.txt", "C.DAT" }));
    // The attributes widen the search: normal files still come along with the hidden one and the
    // directory. The exact set also shows that "." and ".." are not reported.
    EXPECT_EQ(findAll("C:\\*", FILE_NORMAL | FILE_HIDDEN | FILE_DIRECTORY),
        (std::set<std::string> { "A.TXT", "b.txt", "C.DAT", ".hidden.txt", "SUB" }));
    EXPECT_EQ(findAll("C:\\SUB\\?NNER.TXT", FILE_NORMAL), (std::set<std::string> { "INNER.TXT" }));
    EXPECT_EQ(findAll("C:\\C.DAT", FILE_NORMAL), (std::set<std::string> { "C.DAT" }));

    // HDIR_SYSTEM is the other way to start a search, using the handle that is always there
    // instead of asking for a new one as findAll does.
    HDIR search = HDIR_SYSTEM;
    FILEFINDBUF3 found;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("C:\\C.DAT", &search, FILE_NORMAL, &found, sizeof found, &count, FIL_STANDARD),
        NO_ERROR);
    // C.DAT holds "333", hence 3 bytes.
    EXPECT_EQ(found.cbFile, 3u);
    EXPECT_EQ(DosFindClose(search), NO_ERROR);
    // A directory without a match and a missing directory are different errors, so a caller can
    // tell "nothing there" from a wrong path.
    EXPECT_EQ(DosFindFirst("C:\\NONE.*", &search, FILE_NORMAL, &found, sizeof found, &count, FIL_STANDARD),
        static_cast<APIRET>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(DosFindFirst("C:\\NODIR\\*", &search, FILE_NORMAL, &found, sizeof found, &count, FIL_STANDARD),
        static_cast<APIRET>(ERROR_PATH_NOT_FOUND));
}

TEST_F(DriveC, SeveralEntriesComeBackInOneCall)
{
    makeFile("ONE", "");
    makeFile("TWO", "");
    makeFile("THREE", "");
    // Has room for three full records, and is aligned because its bytes are read below through
    // FILEFINDBUF3 pointers.
    alignas(FILEFINDBUF3) unsigned char buffer[3 * sizeof(FILEFINDBUF3)];
    HDIR search = HDIR_CREATE;
    // On entry the number of entries wanted, on return the number delivered; the loop below relies
    // on the second meaning.
    ULONG count = 3;
    ASSERT_EQ(
        DosFindFirst("C:\\*", &search, FILE_NORMAL, buffer, sizeof buffer, &count, FIL_STANDARD), NO_ERROR);
    ASSERT_EQ(count, 3u);
    std::set<std::string> names;
    const unsigned char* entry = buffer;
    for (ULONG i = 0; i < count; ++i) {
        const auto* found = reinterpret_cast<const FILEFINDBUF3*>(entry);
        names.insert(std::string(found->achName, found->cchName));
        // Entries are linked by their offsets and must not be stepped over by sizeof. With three
        // entries, the first two have an offset and the third has 0, which ends the chain.
        EXPECT_EQ(found->oNextEntryOffset == 0, i == count - 1);
        entry += found->oNextEntryOffset;
    }
    EXPECT_EQ(names, (std::set<std::string> { "ONE", "TWO", "THREE" }));
    // The first call took all three files, so the open search has nothing left to give.
    EXPECT_EQ(DosFindNext(search, buffer, sizeof buffer, &count), static_cast<APIRET>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(DosFindClose(search), NO_ERROR);
}

namespace {

// Remembers the last request the handler saw, so the test can check that category and function
// arrive unchanged and in the right order.
struct FakeDevice {
    ULONG category = 0;
    ULONG function = 0;
};

// Stands in for a driver: notes the request in the FakeDevice passed at registration, then answers
// with a two-byte value. It ignores the parameter buffer.
APIRET fakeIoctl(void* context, ULONG category, ULONG function, PVOID, ULONG, PULONG, PVOID data,
    ULONG dataMax, PULONG dataLength)
{
    auto* device = static_cast<FakeDevice*>(context);
    device->category = category;
    device->function = function;
    // Checked before the copy, which writes two bytes whatever the size of the caller's buffer.
    if (dataMax < 2)
        return ERROR_INVALID_PARAMETER;
    const USHORT selector = 0x1234;
    // Copied as bytes because data is an untyped buffer; the test reads it back as a USHORT in the
    // same process, so the byte order agrees.
    memcpy(data, &selector, 2);
    if (dataLength)
        *dataLength = 2;
    return NO_ERROR;
}

}

TEST(Devices, ARegisteredDeviceOpensAndAnswersIoctls)
{
    HFILE device = 0;
    ULONG action = 0;
    const ULONG flags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
    const ULONG mode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
    EXPECT_NE(DosOpen("/dev/fastio$", &device, &action, 0, FILE_NORMAL, flags, mode, nullptr), NO_ERROR)
        << "no such device until one registers";

    // The registration holds a pointer to this object, so the object must live until the handler
    // is taken out at the end of the test.
    FakeDevice fake;
    ASSERT_TRUE(VlRegisterDevice("/dev/fastio$", fakeIoctl, &fake));
    // Opened in the OS/2 spelling though registered in the native one: separators and case must be
    // settled before the device is looked up.
    ASSERT_EQ(DosOpen("\\DEV\\FASTIO$", &device, &action, 0, FILE_NORMAL, flags, mode, nullptr), NO_ERROR);
    USHORT selector = 0;
    ULONG dataLength = 0;
    EXPECT_EQ(DosDevIOCtl(device, 0x76, 0x60, nullptr, 0, nullptr, &selector, sizeof selector, &dataLength),
        NO_ERROR);
    EXPECT_EQ(selector, 0x1234);
    EXPECT_EQ(dataLength, 2u);
    EXPECT_EQ(fake.category, 0x76u);
    EXPECT_EQ(fake.function, 0x60u);
    EXPECT_EQ(DosClose(device), NO_ERROR);
    // Closing ends this handle while the device itself stays registered.
    EXPECT_EQ(DosDevIOCtl(device, 0x76, 0x60, nullptr, 0, nullptr, &selector, sizeof selector, &dataLength),
        static_cast<APIRET>(ERROR_INVALID_HANDLE));

    // Registering a null handler withdraws the device, so the name no longer opens and nothing
    // keeps a pointer to fake.
    ASSERT_TRUE(VlRegisterDevice("/dev/fastio$", nullptr, nullptr));
    EXPECT_NE(DosOpen("/dev/fastio$", &device, &action, 0, FILE_NORMAL, flags, mode, nullptr), NO_ERROR);
}

TEST(FileHandles, TheLimitRisesByTheRequestAndNoFurtherThanTheSystemAllows)
{
    // The limit belongs to the whole process, so the old one is kept here and put back at the end
    // for the tests that follow.
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The cases climb from 256 to 356 and then to the hard limit, so they need some room above
    // 356.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 512)
        GTEST_SKIP() << "the hard limit on open files is " << limit.rlim_max;
    // Only the soft limit is lowered. The hard limit stays as it is, since a process without
    // privileges could not raise it again.
    rlimit low { 256, limit.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    struct Case {
        const char* why;
        LONG request;
        rlim_t want;
    };
    // The order matters, as each case starts from the limit the one before left: 256 + 0 = 256,
    // 256 + 100 = 356, then -50 leaves 356, and the last request ends at the hard limit.
    const Case cases[] = {
        { "nothing asked: the limit as it is", 0, 256 },
        { "a few more", 100, 356 },
        { "fewer is not taken", -50, 356 },
        { "more than the system allows: what it allows", 0x7FFFFFFF, limit.rlim_max },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The call takes a pointer to a changeable value, and the case itself is const.
        LONG request = c.request;
        ULONG maximum = 0;
        ASSERT_EQ(DosSetRelMaxFH(&request, &maximum), NO_ERROR);
        rlimit now {};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
        EXPECT_EQ(now.rlim_cur, c.want);
        // An unlimited hard limit can be larger than 0xFFFFFFFF; the reported maximum is compared
        // only when the expected value is within that.
        if (c.want <= 0xFFFFFFFFu) {
            EXPECT_EQ(maximum, static_cast<ULONG>(c.want));
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}
