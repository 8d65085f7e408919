// Unzip stand-in: archives are built here with libzip, unpacked with the exact calls the
// installer makes, and the target tree, the callbacks and the results are checked.
#include "ScratchDirectory.h"
#include "vlunzip.h"

#include <cstdarg>
#include <deque>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

// The callbacks take no context argument, so what they see is kept in these globals. SetUp empties
// them before each test, and the loops that unpack several times clear warnings themselves between
// rounds.
std::vector<std::string> warnings;
std::vector<std::string> filesReported;
std::vector<std::pair<ULONG, ULONG>> progressSeen;
// Zero means never cancel. With 2, RecordProgress returns 0 while done is 1 and nonzero once done
// is 2, which asks for the unpacking to stop.
ULONG cancelAfter = 0;

int RecordWarning(PCSZ format, ...)
{
    // A longer warning is cut to 511 characters and the terminating zero, so an exact comparison
    // with a longer text would fail.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    warnings.push_back(text);
    return 0;
}

int RecordFile(PSZ fileName)
{
    // The name is copied before the next line changes the buffer; in the other order each recorded
    // name would begin with '#'.
    filesReported.push_back(fileName);
    fileName[0] = '#';   // the buffer is the callback's to change
    return 0;
}

int RecordProgress(ULONG done, ULONG count)
{
    progressSeen.emplace_back(done, count);
    return cancelAfter != 0 && done >= cancelAfter;
}

struct Entry {
    std::string name;
    std::string bytes;
    // The full Unix mode, file type bits included: with S_IFLNK the entry is a symbolic link and
    // its bytes are the link's target.
    mode_t mode = S_IFREG | 0644;
    // True keeps the bytes uncompressed in the archive, so a byte changed there is the same byte
    // changed in the contents.
    bool stored = false;
};

// Writes a zip archive of the entries; names ending in '/' become directory entries.
void BuildArchive(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE drops the entries of an earlier archive at the same path, which matters where a
    // loop builds it again.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT here returns from this helper only. The test is marked as failed, but its
    // body goes on after the call.
    ASSERT_NE(archive, nullptr);
    for (const Entry& entry : entries) {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument, 0, leaves the buffer with the caller. libzip reads it as late as
            // zip_close, so the entries must stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // libzip takes over the source only when the add succeeds; after a failure it still
            // has to be freed here.
            if (index < 0)
                zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        // Unix modes sit in the upper 16 bits of the external attributes: S_IFREG | 0755 is 0x81ED
        // and is stored as 0x81ED0000. Without this step the executable bit and the link type
        // would not be in the archive.
        ASSERT_EQ(zip_file_set_external_attributes(
                      archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16),
            0);
        if (entry.stored) {
            ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    // The archive file is written here, not by the adds above, so errors in reading or compressing
    // the data also show up at this call.
    ASSERT_EQ(zip_close(archive), 0);
}

// A scratch directory holding "install.zip" and the target "VANTOREL" below it, unpacked with
// the installer's own arguments.
struct UnzipRun : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path.empty());
        warnings.clear();
        filesReported.clear();
        progressSeen.clear();
        // A value left by a test that cancels would otherwise cut short the tests run after it.
        cancelAfter = 0;
        archive = scratch / "install.zip";
        target = scratch / "VANTOREL";
        ASSERT_EQ(UnzipInit(RecordWarning, RecordFile, RecordProgress), UNZIP_OK);
    }

    // Sets the arguments and unpacks in one step. For the pattern *.txt the vector is unzip.dll,
    // -o, -i, the directory, -l, *.txt and a null; the count passed is 6, without the null.
    ULONG unpack(const std::string& targetDirectory, bool overwrite = true, const char* pattern = "")
    {
        std::vector<std::string> arguments = { "unzip.dll" };
        if (overwrite)
            arguments.push_back("-o");
        arguments.insert(arguments.end(), { "-i", targetDirectory, "-l", pattern });
        // The pointers are collected only after the last argument is in place. A growing vector
        // moves its strings, and short strings keep their characters inside the object, so earlier
        // pointers would dangle.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(UnzipArgs(int(arguments.size()), argv.data()), UNZIP_OK);
        // Starts at zero for each call, so written holds the files of the latest unpack and not a
        // running total.
        ULONG counter = 0;
        ULONG result = Unzip(archive.c_str(), &counter, 100000);
        written = counter;
        return result;
    }

    ScratchDirectory scratch;
    std::string archive;
    std::string target;
    ULONG written = 0;
};

TEST_F(UnzipRun, UnpacksFilesAndSubdirectoriesReportingEachFileAsNamed)
{
    // Every seventh byte is replaced by a changing letter (index 7 gives 'h', 14 gives 'o', 28
    // gives 'c'), so a stretch of the file written at the wrong place shows up in the comparison.
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = char('a' + i % 26);
    BuildArchive(archive,
        { { "README.TXT", "read me\n" }, { "bin/vantorel.exe", "MZ-program", S_IFREG | 0755 },
            { "doc/", "", S_IFDIR | 0755 }, { "doc/guide/big.dat", big }, { "empty.txt", "" } });

    EXPECT_EQ(unpack(target + "/"), UNZIP_OK);

    EXPECT_EQ(ReadWholeFile(target + "/README.TXT"), "read me\n");
    EXPECT_EQ(ReadWholeFile(target + "/bin/vantorel.exe"), "MZ-program");
    EXPECT_EQ(ReadWholeFile(target + "/doc/guide/big.dat"), big);
    // bin/ and doc/guide/ have no entries of their own; they must be made for the files below
    // them.
    EXPECT_EQ(ListTree(target),
        (std::set<std::string> { "README.TXT", "bin/", "bin/vantorel.exe", "doc/", "doc/guide/",
            "doc/guide/big.dat", "empty.txt" }));
    // The archive gives one file mode 0755 and the other 0644, so the two checks together show
    // that the executable bit is taken from the entry and not set for all files.
    struct stat info;
    ASSERT_EQ(stat((target + "/bin/vantorel.exe").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    ASSERT_EQ(stat((target + "/README.TXT").c_str(), &info), 0);
    EXPECT_FALSE(info.st_mode & S_IXUSR);

    // The directory entry doc/ is absent: only files are reported, in archive order.
    EXPECT_EQ(filesReported,
        (std::vector<std::string> { "README.TXT", "bin/vantorel.exe", "doc/guide/big.dat", "empty.txt" }));
    // Files are counted here, four of them, while the progress callback below counts all five
    // entries, the directory included.
    EXPECT_EQ(written, 4u);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(progressSeen.size(), 5u);
    EXPECT_EQ(progressSeen.back(), std::make_pair(ULONG(5), ULONG(5)));
}

TEST_F(UnzipRun, EntriesLeadingOutsideTheTargetAreNeverWritten)
{
    // The absolute name points into the scratch directory, so a file written there would appear in
    // the listing below and be removed with the rest.
    std::string absolute = scratch / "absolute.txt";
    // The names with backslashes lead outside only if a backslash counts as a separator.
    // good/../fine.txt goes down one level and back up, stays inside, and must be written as
    // fine.txt.
    BuildArchive(archive,
        { { "../parent.txt", "evil" }, { absolute, "evil" }, { "a/../../climb.txt", "evil" },
            { "C:\\drive.txt", "evil" }, { "..\\backslash.txt", "evil" },
            { "sub\\..\\..\\mixed.txt", "evil" }, { "good/../fine.txt", "fine" },
            { "link", "/etc/passwd", S_IFLNK | 0777 } });

    EXPECT_EQ(unpack(target + "/"), UNZIP_ERROR_UNSAFE_ENTRY);

    // The listing starts at the scratch directory, not the target, so that files written beside
    // the target are seen too.
    EXPECT_EQ(
        ListTree(scratch.path), (std::set<std::string> { "install.zip", "VANTOREL/", "VANTOREL/fine.txt" }));
    // The callback gets the name as the archive has it, not the resolved path fine.txt.
    EXPECT_EQ(filesReported, std::vector<std::string> { "good/../fine.txt" });
    // Eight entries less the accepted one leave seven warnings in archive order, so index 0 is the
    // first entry and index 6 the link.
    ASSERT_EQ(warnings.size(), 7u);
    EXPECT_EQ(warnings[0], "Outside the target directory, not unpacked: ../parent.txt");
    EXPECT_EQ(warnings[6], "Symbolic link, not unpacked: link");
}

TEST_F(UnzipRun, NamesWithControlCharactersAreNeverWritten)
{
    // The cases cover a control character in a directory part as well as in a file name, and 0x7F,
    // which a test for values below 0x20 alone would miss.
    BuildArchive(archive,
        { { "evil\nname.txt", "evil" }, { "tab\there.txt", "evil" }, { "dir\r/inner.txt", "evil" },
            { "rubout\x7f.txt", "evil" }, { "fine.txt", "fine" } });

    EXPECT_EQ(unpack(target + "/"), UNZIP_ERROR_UNSAFE_ENTRY);

    EXPECT_EQ(ListTree(target), std::set<std::string> { "fine.txt" });
    EXPECT_EQ(filesReported, std::vector<std::string> { "fine.txt" });
    // Each control character is shown as '?', so a name with a line feed cannot split the warning
    // into two lines.
    EXPECT_EQ(warnings,
        (std::vector<std::string> { "Control character in the name, not unpacked: evil?name.txt",
            "Control character in the name, not unpacked: tab?here.txt",
            "Control character in the name, not unpacked: dir?/inner.txt",
            "Control character in the name, not unpacked: rubout?.txt" }));
}

// A target below a directory the unpacking user may not write: the warning gives the reason the
// directory could not be made, not that it is missing afterwards. Root may write anywhere, so a
// child process unpacks as nobody.
TEST_F(UnzipRun, AnUnwritableTargetReportsWhyItsDirectoryWasNotMade)
{
    BuildArchive(archive, { { "a.txt", "a" } });
    std::string locked = scratch / "locked";
    // Mode 0555 lets everybody enter the directory but nobody except root create anything in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // mkdtemp makes the directory with mode 0700. Unless it is opened, the child would fail on the
    // way in and not at the locked directory.
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(archive.c_str(), 0644), 0);
    std::string lockedTarget = locked + "/VANTOREL/";
    // The child records warnings in its own copy of the globals, which the parent never sees. It
    // therefore does the checking itself and passes back only an exit status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer change it. A
        // caller that is not root stays as it is, since mode 0555 stops the owner too.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        ULONG result = unpack(lockedTarget);
        bool told = warnings.size() == 1
            && warnings[0] == "Cannot create the target directory (Permission denied): " + lockedTarget;
        for (const std::string& warning : warnings)
            fprintf(stderr, "warning: %s\n", warning.c_str());
        // _exit runs no destructors, so the child does not remove the scratch directory the parent
        // still uses, nor does it go on to run further tests.
        _exit(result == UNZIP_ERROR_WRITE && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed ended by a signal and has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(locked + "/VANTOREL"));
}

TEST_F(UnzipRun, ALinkAlreadyInTheTargetIsNotFollowed)
{
    std::string outside = scratch / "outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    // The name lib/planted.txt is harmless as text; only the link found on disk makes it lead
    // outside.
    ASSERT_EQ(symlink(outside.c_str(), (target + "/lib").c_str()), 0);
    BuildArchive(archive, { { "lib/planted.txt", "evil" }, { "ok.txt", "ok" } });

    // The refused entry decides the result, yet ok.txt after it is still written.
    EXPECT_EQ(unpack(target), UNZIP_ERROR_UNSAFE_ENTRY);

    EXPECT_TRUE(ListTree(outside).empty());
    EXPECT_EQ(ReadWholeFile(target + "/ok.txt"), "ok");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Through a symbolic link, not unpacked: lib/planted.txt");
}

TEST_F(UnzipRun, ArchivesThatCannotBeReadWriteNothing)
{
    BuildArchive(archive, { { "a.txt", std::string(5000, 'a') }, { "b.txt", std::string(5000, 'b') } });
    std::string whole = ReadWholeFile(archive);
    struct Case {
        const char* why;
        std::string bytes;   // empty: no archive at all
        ULONG want;
    };
    // The archive ends with a 22-byte end record, so cutting 30 bytes removes it and the last 8
    // bytes of the central directory. Cutting half removes the whole directory.
    const Case cases[] = {
        { "a missing archive", "", UNZIP_ERROR_NO_ARCHIVE },
        { "a text file", "this is not an archive\n", UNZIP_ERROR_NOT_ZIP },
        { "cut in the central directory", whole.substr(0, whole.size() - 30), UNZIP_ERROR_NOT_ZIP },
        { "cut in the middle", whole.substr(0, whole.size() / 2), UNZIP_ERROR_NOT_ZIP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        warnings.clear();
        // Removes the archive of the round before; for the case without bytes nothing is put in
        // its place.
        unlink(archive.c_str());
        if (!c.bytes.empty())
            WriteWholeFile(archive, c.bytes);
        EXPECT_EQ(unpack(target), c.want);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(filesReported.empty());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("Cannot open the archive"), std::string::npos) << warnings[0];
        // Not even an empty target directory may be left behind.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(UnzipRun, ADamagedEntryLeavesTheOldFileAndTheOthersAreWritten)
{
    // Strings together the numbers 0, 919, 838, 757 and so on. The varied digits keep the deflated
    // data well above the 100 bytes asked for below.
    std::string payload;
    for (int i = 0; i < 4000; ++i)
        payload += std::to_string(i * 7919 % 1000);
    struct Case {
        const char* why;
        bool stored;
    };
    const Case cases[] = {
        { "stored data, which only the CRC checks", true },
        { "deflated data, which the decompressor or the CRC checks", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        warnings.clear();
        filesReported.clear();
        BuildArchive(
            archive, { { "damaged.txt", payload, S_IFREG | 0644, c.stored }, { "sound.txt", "sound" } });
        // The first entry's data follows its 30-byte local header, its name and its extra field.
        std::string bytes = ReadWholeFile(archive);
        // 11 is the length of damaged.txt, and bytes 28 and 29 hold the extra field's length, low
        // byte first. With an extra field of 28 bytes the data would start at 30 + 11 + 28 = 69.
        size_t dataStart = 30 + 11 + (uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8);
        // The low three bytes of the compressed size, enough for anything below 16 MiB.
        size_t dataSize = uint8_t(bytes[18]) | uint8_t(bytes[19]) << 8 | uint8_t(bytes[20]) << 16;
        // Also stops the test if the local header holds no size, as the flipped bit would then
        // miss the data.
        ASSERT_GT(dataSize, 100u);
        // Flips one bit in the middle of the data, so the archive's length and structure stay
        // valid and only the contents are wrong.
        bytes[dataStart + dataSize / 2] ^= 0x20;
        WriteWholeFile(archive, bytes);
        std::filesystem::remove_all(target);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        // The old contents can survive only if the new data is checked before the existing file is
        // replaced.
        WriteWholeFile(target + "/damaged.txt", "old contents");

        EXPECT_EQ(unpack(target), UNZIP_ERROR_BAD_ENTRY);

        EXPECT_EQ(ReadWholeFile(target + "/damaged.txt"), "old contents");
        EXPECT_EQ(ReadWholeFile(target + "/sound.txt"), "sound");
        EXPECT_EQ(
            ListTree(target), (std::set<std::string> { "damaged.txt", "sound.txt" }));   // no temporary left
        EXPECT_EQ(filesReported, std::vector<std::string> { "sound.txt" });
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("Damaged entry"), std::string::npos) << warnings[0];
    }
}

TEST_F(UnzipRun, ExistingFilesAreReplacedOnlyWithOverwrite)
{
    BuildArchive(archive, { { "config.txt", "new" } });
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    WriteWholeFile(target + "/config.txt", "old");

    // Keeping a file is a success with a warning, and it does not count as written.
    EXPECT_EQ(unpack(target, false), UNZIP_OK);
    EXPECT_EQ(ReadWholeFile(target + "/config.txt"), "old");
    EXPECT_EQ(warnings, std::vector<std::string> { "Kept the existing file: config.txt" });
    EXPECT_EQ(written, 0u);

    EXPECT_EQ(unpack(target, true), UNZIP_OK);
    EXPECT_EQ(ReadWholeFile(target + "/config.txt"), "new");
    EXPECT_EQ(written, 1u);
}

TEST_F(UnzipRun, APatternSelectsEntries)
{
    BuildArchive(archive, { { "a.txt", "a" }, { "b.dat", "b" }, { "sub/c.txt", "c" } });
    // sub/c.txt is selected too, so the directory in a name does not keep *.txt from matching.
    EXPECT_EQ(unpack(target, true, "*.txt"), UNZIP_OK);
    EXPECT_EQ(ListTree(target), (std::set<std::string> { "a.txt", "sub/", "sub/c.txt" }));
}

TEST_F(UnzipRun, DriveLettersAndBackslashesOfTheTargetAreTranslated)
{
    ASSERT_EQ(setenv("VANTOREL_DRIVE_C", scratch.path.c_str(), 1), 0);
    BuildArchive(archive, { { "VANTOREL.EXE", "program" } });
    EXPECT_EQ(unpack("C:\\VANTOREL\\"), UNZIP_OK);
    EXPECT_EQ(ReadWholeFile(scratch / "VANTOREL/VANTOREL.EXE"), "program");
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests.
    unsetenv("VANTOREL_DRIVE_C");
}

TEST_F(UnzipRun, LimitsAndCancellationAreHonoured)
{
    BuildArchive(archive, { { "1.txt", "1" }, { "2.txt", "2" }, { "3.txt", "3" } });
    // A count of 0 accepts a null vector, while a count of 2 with a null vector is refused in the
    // test of malformed command lines.
    ASSERT_EQ(UnzipArgs(0, nullptr), UNZIP_OK);
    std::string here = target;
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    char option[] = "-i";
    char caller[] = "unzip.dll";
    char* argv[] = { caller, option, here.data(), nullptr };
    ASSERT_EQ(UnzipArgs(3, argv), UNZIP_OK);

    // Three entries exceed the limit of 2, and the refusal comes before the first file is written.
    // The null counter is allowed.
    EXPECT_EQ(Unzip(archive.c_str(), nullptr, 2), UNZIP_ERROR_TOO_MANY_ENTRIES);
    EXPECT_TRUE(ListTree(target).empty());

    cancelAfter = 2;
    // The same arguments serve a second call. A limit of 0 does not refuse the three entries, and
    // the two files finished before the cancellation stay.
    EXPECT_EQ(Unzip(archive.c_str(), nullptr, 0), UNZIP_ERROR_CANCELLED);
    EXPECT_EQ(ListTree(target), (std::set<std::string> { "1.txt", "2.txt" }));
}

TEST(UnzipArguments, MalformedCommandLinesAreRefused)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        { "an unknown option", { "unzip.dll", "-x" } },
        { "-i without its directory", { "unzip.dll", "-o", "-i" } },
        { "-l without its pattern", { "unzip.dll", "-l" } },
        { "a stray word", { "unzip.dll", "archive.zip" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // UnzipArgs takes writable strings, so it gets a copy of the constant case.
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(UnzipArgs(int(arguments.size()), argv.data()), UNZIP_ERROR_ARGS);
    }
    EXPECT_EQ(UnzipArgs(2, nullptr), UNZIP_ERROR_ARGS);
}

// Becomes root of a new user namespace mapped onto the caller, with a mount namespace of its own.
bool EnterUserAndMountNamespaces()
{
    // Read before unshare: in the new namespace both calls give the overflow id until the maps are
    // written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
    // this comes first. For user 1000 the map below reads 0 1000 1: id 0 inside is 1000 outside,
    // for a range of one id.
    WriteWholeFile("/proc/self/setgroups", "deny");
    WriteWholeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteWholeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    return true;
}

// A full disk: a child process mounts a 256 KiB tmpfs in namespaces of its own and unpacks a
// bigger file into it.
TEST_F(UnzipRun, AFullDiskStopsTheUnpackingAndLeavesNoTemporaryFile)
{
    // The middle file is 2 MiB, eight times the disk. The small one before it fits, and the one
    // after it would fit too, so its absence shows that unpacking stopped.
    BuildArchive(archive,
        { { "small.txt", "small" }, { "huge.bin", std::string(2 << 20, 'h') }, { "after.txt", "x" } });
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root needs only a mount namespace; others get the right to mount through a user
        // namespace.
        if (unshare(CLONE_NEWNS) != 0 && !EnterUserAndMountNamespaces())
            _exit(100);
        // Makes all mounts private first, so that the tmpfs does not spread to the mount namespace
        // of the parent.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", target.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(100);
        ULONG result = unpack(target);
        // Checked in the child, because the tmpfs is visible only in its namespace and goes away
        // with it.
        bool clean = ListTree(target) == std::set<std::string> { "small.txt" };
        bool told = warnings.size() == 1 && warnings[0] == "Disk full, unpacking stopped at huge.bin";
        _exit(result == UNZIP_ERROR_DISK_FULL && clean && told ? 0 : int(result) + 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Whether namespaces are allowed depends on the machine, so a child that cannot set them up
    // skips the test and does not fail it.
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}
