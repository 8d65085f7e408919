// ScratchDirectory.h: a private directory per test, removed with everything in it afterwards,
// and small file helpers. Shared by the tests of the small file-writing stand-ins.
#ifndef VL_TESTS_SCRATCHDIRECTORY_H
#define VL_TESTS_SCRATCHDIRECTORY_H

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <stdlib.h>
#include <string>

struct ScratchDirectory {
    ScratchDirectory()
    {
        std::string pattern = testing::TempDir() + "vl-scratch-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every path below the directory, relative to it, directories with a trailing slash.
inline std::set<std::string> ListTree(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        std::string name = std::filesystem::relative(entry.path(), directory).string();
        names.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return names;
}

#endif
