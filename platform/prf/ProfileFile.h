// ProfileFile.h: a profile's contents and its file. The format, little-endian:
//   8 bytes   "VLPROF1\n"
//   records   u32 application length, u32 key length, u32 data length, the three byte strings,
//             u32 CRC-32 of everything before it in the record
// Reading stops at the first record that is cut short or fails its CRC. Handles live in Prf.cpp.
#ifndef VL_PRF_PROFILEFILE_H
#define VL_PRF_PROFILEFILE_H

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace prf {

constexpr size_t PRF_MAX_FILE_SIZE = 64u << 20;   // a bigger file is not a profile of ours
constexpr size_t PRF_MAX_NAME_SIZE = 65535;

using Application = std::map<std::string, std::string>;   // key name -> value bytes
using Profile = std::map<std::string, Application>;

// The directory holding path ("." for a bare name).
std::string directoryOf(const std::string& path);

// The records of the bytes that are intact.
Profile decodeProfile(std::span<const uint8_t> bytes);
std::vector<uint8_t> encodeProfile(const Profile& profile);

// The profile in the file; a missing or unreadable file is an empty profile.
Profile loadProfile(const std::string& path);

// Runs change on the profile as the file holds it now and writes the result back atomically,
// under an exclusive lock that writers in every process take. Temporary files of this profile
// that a killed writer left behind are removed first. False when the file could not be
// replaced (it is unchanged then) or the result would be larger than PRF_MAX_FILE_SIZE.
bool updateProfile(const std::string& path, const std::function<void(Profile&)>& change);

}

#endif
