// ProfileFile.cpp: the profile file's format, read defensively (every length is checked against
// the bytes that are really there before anything is allocated), and its atomic replacement.
#include "ProfileFile.h"

#include "UniqueFd.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view PRF_MAGIC { "VLPROF1\n", 8 };
// Three lengths of four bytes each.
constexpr size_t PRF_RECORD_HEAD_SIZE = 12;
constexpr size_t PRF_RECORD_CRC_SIZE = 4;
// A new profile is written to "<name>.~prf.XXXXXX" beside it and renamed over it.
constexpr std::string_view PRF_TEMPORARY_INFIX = ".~prf.";
// Matches the six X characters updateProfile appends; change both together, or stale files are no
// longer recognised.
constexpr size_t PRF_TEMPORARY_RANDOM_SIZE = 6;

// Entry n is what byte n leaves after eight shifts of the reflected CRC. For n = 128, seven shifts
// bring it to 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> prfCrcTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> PRF_CRC_TABLE = prfCrcTable();

// Starting from all ones makes leading zero bytes count. Empty input gives 0, as the two
// inversions cancel.
uint32_t prfCrc32(const uint8_t* data, size_t size)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = PRF_CRC_TABLE[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Built from single bytes, so neither host byte order nor alignment matters: 01 02 00 00 gives
// 513. The caller makes sure four bytes are there.
uint32_t prfReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void prfAppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

std::string prfLeafOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files of this profile that a writer killed mid-write left behind. Called
// under the writers' lock, so no temporary of a live writer exists.
void prfRemoveStaleTemporaries(int directory, const std::string& leaf)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate. The original
    // stays open and keeps the lock, which a flock holds until the last duplicate is closed.
    int listingFd = dup(directory);
    if (listingFd < 0)
        return;
    DIR* listing = fdopendir(listingFd);
    if (!listing) {
        close(listingFd);
        return;
    }
    const std::string prefix = leaf + std::string(PRF_TEMPORARY_INFIX);
    // Names are gathered first and removed after the listing is closed, so the directory does not
    // change while it is being read.
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        // The exact length keeps out names that merely start alike. For "a.ini" the prefix has 11
        // characters, so a match such as "a.ini.~prf.Ab12Cd" has 17.
        if (name.size() == prefix.size() + PRF_TEMPORARY_RANDOM_SIZE
            && name.substr(0, prefix.size()) == prefix)
            stale.emplace_back(name);
    }
    closedir(listing);
    for (const std::string& name : stale) {
        struct stat info;
        // A symbolic link is judged as itself, not by its target, so links and directories with a
        // matching name stay.
        if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(directory, name.c_str(), 0);
    }
}

}

namespace prf {

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.ini" the part before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

Profile decodeProfile(std::span<const uint8_t> bytes)
{
    Profile profile;
    if (bytes.size() < PRF_MAGIC.size()
        || std::string_view(reinterpret_cast<const char*>(bytes.data()), PRF_MAGIC.size()) != PRF_MAGIC)
        return profile;
    size_t at = PRF_MAGIC.size();
    // The subtraction cannot wrap: at moves on only by record sizes already checked to fit in what
    // is left.
    while (bytes.size() - at >= PRF_RECORD_HEAD_SIZE + PRF_RECORD_CRC_SIZE) {
        const uint8_t* head = bytes.data() + at;
        uint64_t applicationSize = prfReadU32(head), keySize = prfReadU32(head + 4),
                 dataSize = prfReadU32(head + 8);
        // Summed in 64 bits, because three large 32-bit lengths could wrap to a small total and
        // pass the bounds check below.
        uint64_t recordSize = PRF_RECORD_HEAD_SIZE + applicationSize + keySize + dataSize;
        if (applicationSize == 0 || keySize == 0 || applicationSize > PRF_MAX_NAME_SIZE
            || keySize > PRF_MAX_NAME_SIZE || recordSize + PRF_RECORD_CRC_SIZE > bytes.size() - at)
            break;
        // The bounds check has to come first, since both the summed bytes and the stored CRC lie
        // where the lengths say.
        if (prfCrc32(head, size_t(recordSize)) != prfReadU32(head + recordSize))
            break;
        const char* text = reinterpret_cast<const char*>(head + PRF_RECORD_HEAD_SIZE);
        std::string application(text, size_t(applicationSize));
        std::string key(text + applicationSize, size_t(keySize));
        // A later record for the same names replaces the earlier value. Names of one byte each
        // with 3 data bytes make a record of 17, so at advances by 21 with the CRC.
        profile[application][key].assign(text + applicationSize + keySize, size_t(dataSize));
        at += size_t(recordSize) + PRF_RECORD_CRC_SIZE;
    }
    return profile;
}

std::vector<uint8_t> encodeProfile(const Profile& profile)
{
    std::vector<uint8_t> out(PRF_MAGIC.begin(), PRF_MAGIC.end());
    // Maps iterate in sorted order, so equal profiles encode to equal bytes. An application
    // without keys writes nothing.
    for (const auto& [application, keys] : profile) {
        for (const auto& [key, data] : keys) {
            // Kept as an index, since the appends may move the vector's storage.
            size_t start = out.size();
            prfAppendU32(out, uint32_t(application.size()));
            prfAppendU32(out, uint32_t(key.size()));
            prfAppendU32(out, uint32_t(data.size()));
            out.insert(out.end(), application.begin(), application.end());
            out.insert(out.end(), key.begin(), key.end());
            out.insert(out.end(), data.begin(), data.end());
            prfAppendU32(out, prfCrc32(out.data() + start, out.size() - start));
        }
    }
    return out;
}

Profile loadProfile(const std::string& path)
{
    hostfiles::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    // The size and type come from the open descriptor, not the path, so a rename in between cannot
    // pair one file's size with another's bytes.
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || size_t(info.st_size) > PRF_MAX_FILE_SIZE)
        return {};
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        // One read may return less than asked, hence the loop; an interrupted read is tried again.
        ssize_t got = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    bytes.resize(done);   // a file that shrank while we read is decoded as far as it goes
    return decodeProfile(bytes);
}

bool updateProfile(const std::string& path, const std::function<void(Profile&)>& change)
{
    std::string directory = directoryOf(path);
    hostfiles::UniqueFd lock(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0)
        return false;
    // The lock sits on the directory because the file itself is replaced by every write.
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    prfRemoveStaleTemporaries(lock.get(), prfLeafOf(path));
    // Loaded only once the lock is held. Two writers starting from the same old contents would
    // otherwise lose the change of whichever renamed first.
    Profile profile = loadProfile(path);
    change(profile);
    std::vector<uint8_t> bytes = encodeProfile(profile);
    // Checked before anything is written: loadProfile takes a larger file for an empty profile, so
    // storing one would lose every value.
    if (bytes.size() > PRF_MAX_FILE_SIZE)
        return false;

    // Beside the target, because rename works only within one filesystem.
    std::string temporary = path + std::string(PRF_TEMPORARY_INFIX) + "XXXXXX";
    if (!hostfiles::writeNewFile(temporary, bytes.data(), bytes.size(), 0644))
        return false;
    // Readers take no lock; they rely on this step swapping the whole file at once.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    fsync(lock.get());   // the rename itself reaches the disk
    return true;
}

}
