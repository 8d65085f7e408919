// Prf.cpp: the profile exports. Handles and arguments are checked here; the file and its format
// are ProfileFile's. Handles map to translated paths; no profile data is cached, so every
// handle and every process sees the file as the last write left it.
#include "HostPath.h"
#include "ProfileFile.h"
#include "vlprf.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the handle table alone. Holders copy, add or erase an entry and let go before any profile
// is read or written, so slow disk work on one profile does not hold up calls on another.
std::mutex prfHandleLock;
std::map<HINI, std::string> prfHandles;   // guarded by prfHandleLock
// Incremented before use, so the first handle is 1 and 0 stays free to mean NULLHANDLE. Closing a
// profile does not give its number back.
HINI prfLastHandle = 0;                   // guarded by prfHandleLock

bool prfPathOf(HINI hini, std::string& path)
{
    // The path is copied out under the lock, so the caller can go on using it after another thread
    // closes the handle.
    std::lock_guard<std::mutex> hold(prfHandleLock);
    auto found = prfHandles.find(hini);
    if (found == prfHandles.end())
        return false;
    path = found->second;
    return true;
}

// The value a query copies: the data, or a list of names each ending in a zero, then a zero.
bool prfQueryValue(HINI hini, PCSZ application, PCSZ key, std::string& value)
{
    std::string path;
    if (!prfPathOf(hini, path))
        return false;
    // Loaded without the writers' lock: a write swaps in a finished file by rename, so this sees
    // the old contents or the new ones whole.
    prf::Profile profile = prf::loadProfile(path);
    value.clear();
    // Applications "A" and "BC" give A 0 B C 0 0, six bytes in the map's sorted order; an empty
    // profile gives a single zero.
    if (!application) {
        for (const auto& entry : profile)
            value.append(entry.first).push_back('\0');
        value.push_back('\0');
        return true;
    }
    auto keys = profile.find(application);
    if (keys == profile.end())
        return false;
    if (!key) {
        for (const auto& entry : keys->second)
            value.append(entry.first).push_back('\0');
        value.push_back('\0');
        return true;
    }
    auto data = keys->second.find(key);
    if (data == keys->second.end())
        return false;
    value = data->second;
    return true;
}

}

HINI APIENTRY PrfOpenProfile(HAB, PCSZ fileName)
{
    if (!fileName || !*fileName)
        return NULLHANDLE;
    std::optional<std::string> native = hostfiles::fromSystemPath(fileName);
    if (!native)
        return NULLHANDLE;
    const std::string& path = *native;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || access(path.c_str(), R_OK) != 0)
            return NULLHANDLE;
    } else {
        // A missing file is accepted if its directory exists, since the first write creates it.
        if (stat(prf::directoryOf(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return NULLHANDLE;
    }
    std::lock_guard<std::mutex> hold(prfHandleLock);
    HINI hini = ++prfLastHandle;
    prfHandles[hini] = path;
    return hini;
}

BOOL APIENTRY PrfCloseProfile(HINI hini)
{
    std::lock_guard<std::mutex> hold(prfHandleLock);
    return prfHandles.erase(hini) == 1;
}

BOOL APIENTRY PrfQueryProfileData(HINI hini, PCSZ application, PCSZ key, PVOID buffer, PULONG bufferSize)
{
    // A null buffer passes with size 0 only; an empty value then answers TRUE, a longer one FALSE.
    if (!bufferSize || (!buffer && *bufferSize != 0))
        return FALSE;
    std::string value;
    if (!prfQueryValue(hini, application, key, value)) {
        *bufferSize = 0;
        return FALSE;
    }
    // A 10-byte value and a 4-byte buffer copy 4 bytes, set *bufferSize to 4 and answer FALSE.
    size_t copied = std::min<size_t>(value.size(), *bufferSize);
    if (copied > 0)
        memcpy(buffer, value.data(), copied);
    *bufferSize = ULONG(copied);
    return copied == value.size();
}

BOOL APIENTRY PrfQueryProfileSize(HINI hini, PCSZ application, PCSZ key, PULONG size)
{
    if (!size)
        return FALSE;
    std::string value;
    if (!prfQueryValue(hini, application, key, value))
        return FALSE;
    *size = ULONG(value.size());
    return TRUE;
}

BOOL APIENTRY PrfWriteProfileData(HINI hini, PCSZ application, PCSZ key, PVOID data, ULONG dataSize)
{
    std::string path;
    // Empty names are refused because decodeProfile stops at a record with a zero name length,
    // which would hide every record after it.
    if (!application || !*application || (key && !*key) || !prfPathOf(hini, path))
        return FALSE;
    if (strlen(application) > prf::PRF_MAX_NAME_SIZE || (key && strlen(key) > prf::PRF_MAX_NAME_SIZE))
        return FALSE;
    // The change runs on contents read under the writers' lock, so keys stored meanwhile by other
    // processes survive.
    return prf::updateProfile(path, [&](prf::Profile& profile) {
        if (!key) {
            profile.erase(application);
        } else if (!data) {
            auto keys = profile.find(application);
            // Removing what is not there leaves the profile as it was; the file is still rewritten
            // and the call can answer TRUE.
            if (keys == profile.end())
                return;
            keys->second.erase(key);
            if (keys->second.empty())
                profile.erase(keys);
        } else {
            // The length comes from dataSize, so values may hold zero bytes. Size 0 with non-null
            // data stores an empty value; it does not remove the key.
            profile[application][key].assign(static_cast<const char*>(data), dataSize);
        }
    });
}
