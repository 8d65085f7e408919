// Extractor.h: one run of Unzip: opens the archive with libzip and writes its entries under the
// target directory. Names are checked by EntryPath; the exported calls and their shared state
// live in Unzip.cpp. Runs on the caller's thread and calls the callbacks on it.
#ifndef VL_UNZIP_EXTRACTOR_H
#define VL_UNZIP_EXTRACTOR_H

#include "EntryPath.h"
#include "UniqueFd.h"
#include "vlunzip.h"

#include <string>
#include <sys/types.h>
#include <vector>
#include <zip.h>

namespace unzip {

using hostfiles::UniqueFd;

struct Options {
    bool overwrite = false;
    std::string targetDirectory;   // a system path as given; empty: the current directory
    std::string pattern;           // entries to unpack; empty: all
};

struct Callbacks {
    UnzipWarningCallback warning = nullptr;
    UnzipFileCallback perFile = nullptr;
    UnzipProgressCallback progress = nullptr;
};

class Extractor {
public:
    Extractor(const Options& options, const Callbacks& callbacks);

    // Unpacks the archive; the result is UNZIP_OK or the first UNZIP_ERROR_ that happened.
    ULONG run(const std::string& archiveName, ULONG maxEntries, ULONG& filesWritten);

private:
    enum class Step { Next, Stop };

    Step extractEntry(zip_t* archive, zip_uint64_t index);
    Step writeFile(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, mode_t mode, int directory,
        const std::string& leaf);
    Step openDirectory(
        const std::vector<std::string>& components, size_t count, const char* entryName, UniqueFd& directory);
    Step failWrite(int error, const char* what, const char* entryName);
    void fail(ULONG error);

    Options m_options;
    Callbacks m_callbacks;
    int m_targetDirectory = -1;
    ULONG m_result = UNZIP_OK;
    ULONG m_filesWritten = 0;
    std::vector<char> m_buffer;
};

}

#endif
