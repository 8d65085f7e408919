// Extractor.cpp: the unpacking itself. Every file goes through a temporary file in its own
// directory, renamed over the final name only after libzip confirmed size and CRC; directories
// are opened one component at a time without following links, so nothing lands outside the
// target whatever the archive or the existing tree holds.
#include "Extractor.h"

#include "HostPath.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using unzip::Callbacks;
using unzip::UniqueFd;

// Unpacks one archive in a single pass over its entries. run opens the archive and the target
// directory, then hands each index to extractEntry, which filters and classifies the name, has
// openDirectory walk down to the parent directory and lets writeFile copy the data. Failures go
// through fail, which records a result code, while the returned Step says separately whether the
// loop may go on. The target's descriptor and the copy buffer are set up by run before the first
// entry and shared by the steps below it.
constexpr size_t UNZIP_COPY_BUFFER_SIZE = 64 * 1024;

// A temporary file that is removed unless it was renamed into place.
struct TemporaryFile {
    // Borrowed, not owned: the descriptor must stay open until this object is destroyed, since the
    // destructor unlinks relative to it. In writeFile it belongs to the caller, extractEntry, and
    // so outlives the temporary.
    int directory = -1;
    std::string name;
    UniqueFd fd;
    // An empty name means there is nothing to remove: either no file was created, or writeFile
    // cleared the name after the rename. Each early return of writeFile relies on this for its
    // cleanup.
    ~TemporaryFile()
    {
        fd.reset();
        if (!name.empty())
            unlinkat(directory, name.c_str(), 0);
    }
};

// Shared by the whole process, so that successive temporaries get different names; the process id
// in the name keeps two processes apart.
std::atomic<unsigned> temporaryCounter { 0 };

// O_EXCL makes the open fail if the name exists in whatever form, a link included, so an existing
// file is never reused. A collision moves on to the next counter value: if the name ending in
// "-0.tmp" is taken, "-1.tmp" is tried. Other errors end the search at once, and file is filled in
// on success alone.
bool unzipCreateTemporary(int directory, mode_t mode, TemporaryFile& file, int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name
            = ".vlunzip-" + std::to_string(getpid()) + "-" + std::to_string(temporaryCounter++) + ".tmp";
        int fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            file.directory = directory;
            file.name = std::move(name);
            file.fd.reset(fd);
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

// The name with each control byte shown as '?', for a warning line that stays one line.
std::string unzipPrintableName(const char* name)
{
    std::string printable(name);
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return printable;
}

// A used-up quota counts as a full disk, because later entries would meet the same limit.
bool unzipIsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

template <typename... Args> void unzipWarn(const Callbacks& callbacks, const char* format, Args... args)
{
    if (callbacks.warning)
        callbacks.warning(format, args...);
}

// Creates each directory of the path in turn (an existing one is fine). When the target cannot
// be opened because a directory could not be made, the error is that directory's own.
int unzipOpenTarget(const std::string& path, int& error)
{
    std::string native = path.empty() ? std::string(".") : hostfiles::fromSystemPath(path).value_or("");
    if (native.empty()) {
        error = ENAMETOOLONG;
        return -1;
    }
    // Kept because a failed mkdir on a parent may not matter, for instance when the directory
    // exists but its parent is not writable. The final open decides; if it reports ENOENT, this
    // earlier error is the more useful cause.
    int mkdirError = 0;   // the first directory that could not be made
    auto makeDirectory = [&mkdirError](const std::string& directory) {
        if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST && mkdirError == 0)
            mkdirError = errno;
    };
    // The search starts at 1 to pass over a leading '/'. For "/a/b" the loop makes "/a", and the
    // call after it makes "/a/b".
    for (size_t slash = native.find('/', 1); slash != std::string::npos; slash = native.find('/', slash + 1))
        makeDirectory(native.substr(0, slash));
    makeDirectory(native);
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        error = errno == ENOENT && mkdirError != 0 ? mkdirError : errno;
    return fd;
}

}

namespace unzip {

Extractor::Extractor(const Options& options, const Callbacks& callbacks)
    : m_options(options)
    , m_callbacks(callbacks)
{
}

// Keeps the first failure: a damaged entry followed by a cancel still returns
// UNZIP_ERROR_BAD_ENTRY.
void Extractor::fail(ULONG error)
{
    if (m_result == UNZIP_OK)
        m_result = error;
}

ULONG Extractor::run(const std::string& archiveName, ULONG maxEntries, ULONG& filesWritten)
{
    std::string archivePath = hostfiles::fromSystemPath(archiveName).value_or("");
    int openError = 0;
    // ZIP_CHECKCONS has libzip make extra consistency checks on the archive and refuse it here if
    // they fail, before anything is written.
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        unzipWarn(
            m_callbacks, "Cannot open the archive (%s): %s", zip_error_strerror(&error), archiveName.c_str());
        zip_error_fini(&error);
        bool unreadable = openError == ZIP_ER_NOENT || openError == ZIP_ER_OPEN || openError == ZIP_ER_READ
            || openError == ZIP_ER_SEEK || openError == ZIP_ER_TELL;
        return unreadable ? UNZIP_ERROR_NO_ARCHIVE : UNZIP_ERROR_NOT_ZIP;
    }
    // zip_discard closes the archive without writing changes back, which suits a read-only use and
    // covers every return below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, zip_discard);

    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return UNZIP_ERROR_NOT_ZIP;
    // Tested before the target is opened, so a refused archive does not even leave an empty target
    // directory behind.
    if (maxEntries != 0 && zip_uint64_t(count) > maxEntries) {
        unzipWarn(m_callbacks, "Too many entries (%lld), nothing unpacked: %s", (long long)count,
            archiveName.c_str());
        return UNZIP_ERROR_TOO_MANY_ENTRIES;
    }

    int targetError = 0;
    UniqueFd target(unzipOpenTarget(m_options.targetDirectory, targetError));
    if (target.get() < 0) {
        unzipWarn(m_callbacks, "Cannot create the target directory (%s): %s", strerror(targetError),
            m_options.targetDirectory.c_str());
        return unzipIsDiskFull(targetError) ? UNZIP_ERROR_DISK_FULL : UNZIP_ERROR_WRITE;
    }
    // A plain copy of the number; target still owns the descriptor and closes it when run returns,
    // so the member is usable during run alone.
    m_targetDirectory = target.get();
    m_buffer.resize(UNZIP_COPY_BUFFER_SIZE);

    for (zip_int64_t index = 0; index < count; ++index) {
        if (extractEntry(archive, zip_uint64_t(index)) == Step::Stop)
            break;
        // Skipped and failed entries count as progress too, so the numbers reach the total unless
        // the run stops early. A full disk breaks out above without this call.
        if (m_callbacks.progress && m_callbacks.progress(ULONG(index + 1), ULONG(count)) != 0) {
            fail(UNZIP_ERROR_CANCELLED);
            break;
        }
    }
    // Files written before a stop or a failure are counted as well. The early returns above leave
    // the caller's value untouched.
    filesWritten = m_filesWritten;
    return m_result;
}

// The order matters: the pattern sees the raw name first, so entries not asked for are passed over
// without a warning or an error, even unsafe ones. The checks on the name and on links come before
// the first directory is made, so a refused entry leaves nothing behind.
Extractor::Step Extractor::extractEntry(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
        unzipWarn(m_callbacks, "Unreadable entry %llu", (unsigned long long)index);
        fail(UNZIP_ERROR_BAD_ENTRY);
        return Step::Next;
    }
    const char* name = stat.name;
    // With flags 0 the wildcards also match '/', so "*.txt" selects "docs/a.txt" as well as
    // "a.txt".
    if (!m_options.pattern.empty() && fnmatch(m_options.pattern.c_str(), name, 0) != 0)
        return Step::Next;

    EntryPath path = entryPathFromName(name);
    if (path.kind == EntryPathKind::Nothing)
        return Step::Next;
    if (path.kind == EntryPathKind::Control) {
        unzipWarn(
            m_callbacks, "Control character in the name, not unpacked: %s", unzipPrintableName(name).c_str());
        fail(UNZIP_ERROR_UNSAFE_ENTRY);
        return Step::Next;
    }
    if (path.kind == EntryPathKind::Outside) {
        unzipWarn(m_callbacks, "Outside the target directory, not unpacked: %s", name);
        fail(UNZIP_ERROR_UNSAFE_ENTRY);
        return Step::Next;
    }

    // Archives made on Unix keep the file mode in the upper 16 bits: 0x81ED0000 gives 0x81ED,
    // octal 100755, a regular file with execute bits. For other systems mode stays 0, which is
    // neither a link nor executable.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    mode_t mode = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX)
        mode = mode_t(attributes >> 16);
    if (S_ISLNK(mode)) {
        unzipWarn(m_callbacks, "Symbolic link, not unpacked: %s", name);
        fail(UNZIP_ERROR_UNSAFE_ENTRY);
        return Step::Next;
    }

    bool isDirectory = path.kind == EntryPathKind::Directory;
    // For "a/b/c.txt" the depth is 2 and "c.txt" is left for writeFile; for "a/b/" it is also 2,
    // and the entry is then complete. The subtraction cannot wrap, since names without components
    // were skipped above as Nothing.
    size_t directoryDepth = isDirectory ? path.components.size() : path.components.size() - 1;
    UniqueFd directory;
    if (openDirectory(path.components, directoryDepth, name, directory) == Step::Stop)
        return Step::Stop;
    // A negative descriptor means openDirectory has already warned and recorded the failure.
    if (directory.get() < 0 || isDirectory)
        return Step::Next;
    return writeFile(archive, index, stat, mode, directory.get(), path.components.back());
}

// Opens the first count components below the target, creating missing ones. Leaves directory
// at -1 when this entry failed.
Extractor::Step Extractor::openDirectory(
    const std::vector<std::string>& components, size_t count, const char* entryName, UniqueFd& directory)
{
    // Works on a duplicate, because the walk replaces and resets this descriptor while
    // m_targetDirectory must stay open for the next entry.
    directory.reset(dup(m_targetDirectory));
    if (directory.get() < 0)
        return failWrite(errno, "Target directory not opened", entryName);
    for (size_t i = 0; i < count; ++i) {
        const char* component = components[i].c_str();
        // EEXIST is accepted without asking what exists; the openat below fails if it is not a
        // real directory.
        if (mkdirat(directory.get(), component, 0777) != 0 && errno != EEXIST) {
            int error = errno;
            directory.reset();
            return failWrite(error, "Directory not created", entryName);
        }
        // Each step is relative to the directory just opened, and O_NOFOLLOW refuses a link as the
        // component. Opening the joined path in one call would protect its last component alone.
        int next = openat(directory.get(), component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved now because the fstatat below may overwrite errno.
        int error = errno;
        if (next >= 0) {
            directory.reset(next);
            continue;
        }
        // Serves to choose the message and the result code; the component has already been
        // refused.
        struct stat link;
        bool isLink
            = fstatat(directory.get(), component, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
        directory.reset();
        if (isLink) {
            unzipWarn(m_callbacks, "Through a symbolic link, not unpacked: %s", entryName);
            fail(UNZIP_ERROR_UNSAFE_ENTRY);
            return Step::Next;
        }
        return failWrite(error, "Directory not opened", entryName);
    }
    return Step::Next;
}

// Step::Stop comes back for a full disk alone, since going on would fail the same way for later
// files. Other errors are taken as belonging to this entry.
Extractor::Step Extractor::failWrite(int error, const char* what, const char* entryName)
{
    if (unzipIsDiskFull(error)) {
        unzipWarn(m_callbacks, "Disk full, unpacking stopped at %s", entryName);
        fail(UNZIP_ERROR_DISK_FULL);
        return Step::Stop;
    }
    unzipWarn(m_callbacks, "%s (%s): %s", what, strerror(error), entryName);
    fail(UNZIP_ERROR_WRITE);
    return Step::Next;
}

Extractor::Step Extractor::writeFile(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, mode_t mode,
    int directory, const std::string& leaf)
{
    const char* name = stat.name;
    struct stat existing;
    // The link itself is examined, not its target, so a dangling link also counts as an existing
    // file. When overwriting, the rename replaces the link and leaves what it points to alone.
    if (fstatat(directory, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            unzipWarn(m_callbacks, "A directory is in the way, not unpacked: %s", name);
            fail(UNZIP_ERROR_WRITE);
            return Step::Next;
        }
        // Keeping a file is no failure: there is a warning, but the result stays as it was.
        if (!m_options.overwrite) {
            unzipWarn(m_callbacks, "Kept the existing file: %s", name);
            return Step::Next;
        }
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        unzipWarn(m_callbacks, "Encrypted, not unpacked: %s", name);
        fail(UNZIP_ERROR_BAD_ENTRY);
        return Step::Next;
    }

    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        unzipWarn(m_callbacks, "Damaged entry (%s), not unpacked: %s", zip_strerror(archive), name);
        fail(UNZIP_ERROR_BAD_ENTRY);
        return Step::Next;
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entryOwner(entry, zip_fclose);

    // The umask decides the final permissions; executables keep their execute bits.
    mode_t fileMode = (mode & 0111) ? 0777 : 0666;
    TemporaryFile temporary;
    int error = 0;
    if (!unzipCreateTemporary(directory, fileMode, temporary, error))
        return failWrite(error, "Not created", name);

    zip_uint64_t total = 0;
    for (;;) {
        zip_int64_t got = zip_fread(entry, m_buffer.data(), m_buffer.size());
        // libzip reports a CRC mismatch as a read error at the end of the data, so the loop has to
        // read until 0 for the checksum to be tested.
        if (got < 0) {
            unzipWarn(m_callbacks, "Damaged entry (%s), not unpacked: %s", zip_file_strerror(entry), name);
            fail(UNZIP_ERROR_BAD_ENTRY);
            return Step::Next;
        }
        if (got == 0)
            break;
        if (!hostfiles::writeAll(temporary.fd.get(), m_buffer.data(), size_t(got)))
            return failWrite(errno, "Not written", name);
        total += zip_uint64_t(got);
    }
    if ((stat.valid & ZIP_STAT_SIZE) && total != stat.size) {
        unzipWarn(m_callbacks, "Damaged entry (wrong size), not unpacked: %s", name);
        fail(UNZIP_ERROR_BAD_ENTRY);
        return Step::Next;
    }
    // Set after the last write, which would otherwise move the time to now. UTIME_OMIT leaves the
    // access time alone, and a failure here is ignored because the contents are complete.
    if (stat.valid & ZIP_STAT_MTIME) {
        timespec times[2] = { { 0, UTIME_OMIT }, { stat.mtime, 0 } };
        futimens(temporary.fd.get(), times);
    }
    // Closed before the rename because some file systems report a failed write at close. release
    // gives up ownership, so the destructor does not close the same number again.
    if (close(temporary.fd.release()) != 0)
        return failWrite(errno, "Not written", name);
    // Source and destination share a directory, so the rename stays on one file system and
    // replaces an old file in one step.
    if (renameat(directory, temporary.name.c_str(), directory, leaf.c_str()) != 0)
        return failWrite(errno, "Not created", name);
    temporary.name.clear();

    ++m_filesWritten;
    if (m_callbacks.perFile) {
        // The callback may change its buffer, so it gets a copy, terminating zero included, rather
        // than libzip's own string.
        std::vector<char> copy(name, name + strlen(name) + 1);
        m_callbacks.perFile(copy.data());
    }
    return Step::Next;
}

}
