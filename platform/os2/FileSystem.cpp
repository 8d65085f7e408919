// FileSystem.cpp: path translation, devices and directory searches. Names compare without
// regard to case, as the system's own file names do: a path names the file that exists whatever
// the case it is written in.
#include "FileSystem.h"

#include "HostPath.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os2 {
namespace {

    // Turns drive-letter and backslash paths into native ones, and keeps the tables behind device
    // handles and directory searches. A device is registered by name, opened to a handle and then
    // driven through its callback. A search is filled at once by findFiles, stored by addSearch,
    // handed out in pieces by continueSearch and dropped by closeSearch. Each of the two tables
    // has its own lock, which the functions that use it take for themselves.
    constexpr HFILE DEVICE_HANDLE_BASE = 0x7F000000;

    // A non-empty VANTOREL_DRIVE_ variable for the upper-case letter wins; otherwise the drive is
    // a lower-case directory under the home directory, so with home /home/me drive C is
    // /home/me/.vantorel/c.
    std::string driveDirectory(char letter)
    {
        char upper = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
        std::string variable = std::string("VANTOREL_DRIVE_") + upper;
        if (const char* mapped = getenv(variable.c_str()); mapped && *mapped)
            return mapped;
        std::string home = hostfiles::homeDirectory();
        if (home.back() != '/')
            home += '/';
        return home + ".vantorel/" + static_cast<char>(tolower(static_cast<unsigned char>(upper)));
    }

    // Lower case and forward slashes make one key of every spelling, so \DEV\FASTIO$ and
    // /dev/fastio$ name the same device.
    std::string deviceKey(const char* name)
    {
        std::string key;
        for (const char* c = name; *c; ++c)
            key += *c == '\\' ? '/' : static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        return key;
    }

    struct Device {
        PFNVLDEVIOCTL ioctl;
        void* context;
    };

    struct DeviceTable {
        std::mutex lock;
        std::map<std::string, Device> registered;
        // Holds copies, so a handle keeps the callback it was opened with even after the name is
        // registered anew or removed.
        std::map<HFILE, Device> open;
        HFILE next = DEVICE_HANDLE_BASE;
    };

    DeviceTable& deviceTable()
    {
        static DeviceTable table;
        return table;
    }

    struct Search {
        std::vector<FoundFile> found;
        size_t position = 0;
    };

    struct SearchTable {
        std::mutex lock;
        std::map<HDIR, Search> searches;
        HDIR next = 2;
    };

    SearchTable& searchTable()
    {
        static SearchTable table;
        return table;
    }

    bool pathExists(const std::string& path)
    {
        // lstat looks at the entry itself, so a symbolic link whose target is missing still counts
        // as existing.
        struct stat status;
        return lstat(path.c_str(), &status) == 0;
    }

    // The entry of directory whose name equals name but for the case of ASCII letters; of
    // several, the first in byte order, so the same one is found every time. "" when none is.
    std::string findNameIgnoringCase(const std::string& directory, const std::string& name)
    {
        DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
        if (!listing)
            return "";
        std::string best;
        while (const dirent* entry = readdir(listing)) {
            if (strcasecmp(entry->d_name, name.c_str()) == 0
                && (best.empty() || strcmp(entry->d_name, best.c_str()) < 0))
                best = entry->d_name;
        }
        closedir(listing);
        return best;
    }

    // Gives each component of rest (below base, "" for the current directory or the root) the
    // case of the entry that exists, component by component: an exact match first, else one that
    // differs only in case. From the first component that exists in no case on, rest is kept as
    // given, so a new file is made under the name it was asked for.
    std::string resolveCase(const std::string& base, const std::string& rest)
    {
        std::string resolved = base;
        // When the path exists exactly as written, one check settles it and no directory is read.
        if (pathExists(base + rest))
            return base + rest;
        size_t at = 0;
        while (at < rest.size()) {
            if (rest[at] == '/') {
                resolved += '/';
                ++at;
                continue;
            }
            size_t end = rest.find('/', at);
            if (end == std::string::npos)
                end = rest.size();
            std::string component = rest.substr(at, end - at);
            // The check runs against the part already resolved, so a directory corrected earlier
            // is the one searched for the next component.
            if (component != "." && component != ".." && !pathExists(resolved + component)) {
                std::string found = findNameIgnoringCase(resolved, component);
                if (found.empty())
                    return resolved + rest.substr(at);
                component = found;
            }
            resolved += component;
            at = end;
        }
        return resolved;
    }

    ULONG clampToUlong(long long value)
    {
        return value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(value);
    }

}

bool translatePath(const char* path, std::string& native)
{
    if (!path || !*path)
        return false;
    std::string rest = path;
    std::string prefix;
    if (isalpha(static_cast<unsigned char>(rest[0])) && rest.size() >= 2 && rest[1] == ':') {
        prefix = driveDirectory(rest[0]);
        rest.erase(0, 2);
        // A drive has no current directory here: C:FILE and C:\FILE both come out as /FILE below
        // the drive's directory, and C: alone as its root.
        if (rest.empty() || (rest[0] != '\\' && rest[0] != '/'))
            rest.insert(0, "/");
    } else if (rest[0] == '\\') {
        // Only a leading backslash means drive C; a path that starts with a forward slash is taken
        // as native and gets no prefix. The test has to come before the backslashes are turned, or
        // the two could not be told apart.
        prefix = driveDirectory('C');
    }
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    native = resolveCase(prefix, rest);
    return true;
}

bool registerDevice(const char* name, PFNVLDEVIOCTL ioctl, void* context)
{
    if (!name || !*name)
        return false;
    DeviceTable& table = deviceTable();
    std::lock_guard lock(table.lock);
    if (ioctl)
        table.registered[deviceKey(name)] = Device { ioctl, context };
    else
        table.registered.erase(deviceKey(name));
    // Removing a name that was not registered succeeds too; only a null or empty name fails.
    return true;
}

HFILE openDevice(const char* name)
{
    DeviceTable& table = deviceTable();
    std::lock_guard lock(table.lock);
    auto found = table.registered.find(deviceKey(name));
    if (found == table.registered.end())
        return NULLHANDLE;
    // Numbers count up and are not taken back on close, so a stale handle does not come to name a
    // device opened later.
    HFILE handle = table.next++;
    table.open[handle] = found->second;
    return handle;
}

// Judges by range alone: a closed device handle still passes here and is turned away by the table
// lookup.
bool isDeviceHandle(HFILE handle) { return handle >= DEVICE_HANDLE_BASE; }

bool closeDevice(HFILE handle)
{
    DeviceTable& table = deviceTable();
    std::lock_guard lock(table.lock);
    return table.open.erase(handle) == 1;
}

APIRET deviceControl(HFILE handle, ULONG category, ULONG function, PVOID params, ULONG paramsMax,
    PULONG paramsLength, PVOID data, ULONG dataMax, PULONG dataLength)
{
    // The entry is copied out and the lock dropped before the callback runs, so a callback may
    // open or register devices itself, and a slow one holds up no other. Closing the handle
    // meanwhile does not stop the call, so the context must stay valid until it returns.
    Device device;
    {
        DeviceTable& table = deviceTable();
        std::lock_guard lock(table.lock);
        auto found = table.open.find(handle);
        if (found == table.open.end())
            return ERROR_INVALID_HANDLE;
        device = found->second;
    }
    return device.ioctl(
        device.context, category, function, params, paramsMax, paramsLength, data, dataMax, dataLength);
}

void fileDateTime(time_t when, FDATE& date, FTIME& time)
{
    tm local {};
    localtime_r(&when, &local);
    // FDATE counts years from 1980, and the result is held to 0 to 127: 2024 becomes 44, and 1970
    // becomes 0 with its month and day kept.
    int year = local.tm_year + 1900 - 1980;
    date.year = static_cast<USHORT>(year < 0 ? 0 : year > 127 ? 127 : year);
    date.month = static_cast<USHORT>(local.tm_mon + 1);
    date.day = static_cast<USHORT>(local.tm_mday);
    time.hours = static_cast<USHORT>(local.tm_hour);
    time.minutes = static_cast<USHORT>(local.tm_min);
    // Seconds are stored in steps of two, so 59 becomes 29 and reads back as 58.
    time.twosecs = static_cast<USHORT>(local.tm_sec / 2);
}

// Matches are appended to found, and the result looks at the whole vector, so the caller passes it
// in empty.
APIRET findFiles(const char* pattern, ULONG allowedAttributes, std::vector<FoundFile>& found)
{
    std::string native;
    if (!translatePath(pattern, native))
        return ERROR_PATH_NOT_FOUND;
    size_t slash = native.rfind('/');
    // No slash means the current directory, and a slash only at the front means the root, where
    // cutting the text before it would leave an empty name.
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    std::string namePattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (namePattern.empty())
        return ERROR_NO_MORE_FILES;
    // *.* stands for every file, but fnmatch would demand a dot and miss names such as README.
    if (namePattern == "*.*")
        namePattern = "*";
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) >= CCHMAXPATHCOMP)
            continue;
        // Without FNM_PERIOD a * also matches names that start with a dot; the attribute test
        // below decides whether they are reported.
        if (fnmatch(namePattern.c_str(), name, FNM_CASEFOLD) != 0)
            continue;
        struct stat status;
        std::string full = directory + "/" + name;
        // stat follows links, so a link to a directory is reported as a directory; a dangling
        // link, or a file deleted since it was listed, is passed over.
        if (stat(full.c_str(), &status) != 0)
            continue;
        ULONG attributes = FILE_NORMAL;
        if (S_ISDIR(status.st_mode))
            attributes |= FILE_DIRECTORY;
        if (name[0] == '.')
            attributes |= FILE_HIDDEN;
        if (!(status.st_mode & S_IWUSR))
            attributes |= FILE_READONLY;
        // Only the directory and hidden bits can shut an entry out: a hidden file is dropped
        // unless FILE_HIDDEN is allowed, while a read-only one is returned whatever was asked for.
        if (attributes & (FILE_DIRECTORY | FILE_HIDDEN) & ~allowedAttributes)
            continue;
        // st_blocks counts units of 512 bytes, so 8 blocks give 4096 allocated. Sizes too large
        // for a ULONG are reported as 0xFFFFFFFF.
        FoundFile file { name, clampToUlong(status.st_size), clampToUlong(status.st_blocks * 512LL),
            attributes, {}, {} };
        fileDateTime(status.st_mtime, file.date, file.time);
        found.push_back(std::move(file));
    }
    closedir(listing);
    return found.empty() ? ERROR_NO_MORE_FILES : NO_ERROR;
}

HDIR addSearch(HDIR requested, std::vector<FoundFile> found)
{
    SearchTable& table = searchTable();
    std::lock_guard lock(table.lock);
    // A new system search replaces the one before it, results and position included; any other
    // request gets a fresh handle.
    HDIR handle = requested == HDIR_SYSTEM ? HDIR_SYSTEM : table.next++;
    table.searches[handle] = Search { std::move(found), 0 };
    return handle;
}

APIRET continueSearch(HDIR handle, PVOID buffer, ULONG bufferSize, PULONG count)
{
    SearchTable& table = searchTable();
    std::lock_guard lock(table.lock);
    auto found = table.searches.find(handle);
    if (found == table.searches.end())
        return ERROR_INVALID_HANDLE;
    Search& search = found->second;
    if (search.position == search.found.size()) {
        *count = 0;
        return ERROR_NO_MORE_FILES;
    }
    // A count of 0 on entry is treated as a request for one entry.
    ULONG wanted = *count == 0 ? 1 : *count;
    ULONG written = 0;
    size_t offset = 0;
    FILEFINDBUF3* previous = nullptr;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (written < wanted && search.position < search.found.size()) {
        const FoundFile& file = search.found[search.position];
        // The entry takes its fixed part, the name and its closing null, rounded up to a multiple
        // of 4 so that the next one starts aligned: 41 bytes become 44.
        size_t entrySize = (offsetof(FILEFINDBUF3, achName) + file.name.size() + 1 + 3) & ~size_t(3);
        // An entry that does not fit leaves the position where it is, so the next call starts with
        // it.
        if (offset + entrySize > bufferSize)
            break;
        auto* entry = reinterpret_cast<FILEFINDBUF3*>(bytes + offset);
        memset(entry, 0, entrySize);
        entry->fdateCreation = entry->fdateLastAccess = entry->fdateLastWrite = file.date;
        entry->ftimeCreation = entry->ftimeLastAccess = entry->ftimeLastWrite = file.time;
        entry->cbFile = file.size;
        entry->cbFileAlloc = file.allocated;
        entry->attrFile = file.attributes;
        entry->cchName = static_cast<UCHAR>(file.name.size());
        memcpy(entry->achName, file.name.c_str(), file.name.size() + 1);
        // Each entry is linked once its successor is written; the last keeps the 0 from memset,
        // which ends the chain.
        if (previous)
            previous->oNextEntryOffset = static_cast<ULONG>(
                reinterpret_cast<unsigned char*>(entry) - reinterpret_cast<unsigned char*>(previous));
        previous = entry;
        offset += entrySize;
        ++written;
        ++search.position;
    }
    *count = written;
    // The search had entries left and at least one was wanted, so nothing written means the buffer
    // cannot hold even the next entry.
    return written == 0 ? ERROR_BUFFER_OVERFLOW : NO_ERROR;
}

APIRET closeSearch(HDIR handle)
{
    SearchTable& table = searchTable();
    std::lock_guard lock(table.lock);
    return table.searches.erase(handle) == 1 ? NO_ERROR : ERROR_INVALID_HANDLE;
}

}
