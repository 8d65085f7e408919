// Unzip.cpp: the exported calls. They check their arguments and keep the process-wide options
// and callbacks; the unpacking is unzip::Extractor's.
#include "Extractor.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Holds the settings that outlive a call and lets one unpacking run at a time. UnzipInit and
// UnzipArgs store callbacks and options, and Unzip works on copies of both. The running flag is
// tested and set under the lock, and while it is set the calls answer UNZIP_ERROR_BUSY.
std::mutex unzipStateLock;
unzip::Options unzipOptions;       // guarded by unzipStateLock
unzip::Callbacks unzipCallbacks;   // guarded by unzipStateLock
// Atomic because Unzip clears it without taking the lock.
std::atomic<bool> unzipRunning { false };

}

ULONG APIENTRY UnzipInit(
    UnzipWarningCallback warning, UnzipFileCallback perFile, UnzipProgressCallback progress)
{
    std::lock_guard<std::mutex> hold(unzipStateLock);
    if (unzipRunning)
        return UNZIP_ERROR_BUSY;
    unzipCallbacks = { warning, perFile, progress };
    return UNZIP_OK;
}

ULONG APIENTRY UnzipArgs(int argc, PSZ* argv)
{
    if (argc < 0 || (argc > 0 && !argv))
        return UNZIP_ERROR_ARGS;
    // Parsed into a local, so a bad argument halfway leaves the stored options whole.
    unzip::Options options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument)
            return UNZIP_ERROR_ARGS;
        // The argument after -i or -l is taken as it stands: "-i -o" names a directory "-o" and
        // does not switch overwriting on.
        bool takesValue = strcmp(argument, "-i") == 0 || strcmp(argument, "-l") == 0;
        if (strcmp(argument, "-o") == 0) {
            options.overwrite = true;
        } else if (takesValue && i + 1 < argc && argv[i + 1]) {
            (argument[1] == 'i' ? options.targetDirectory : options.pattern) = argv[++i];
        } else {
            return UNZIP_ERROR_ARGS;
        }
    }
    std::lock_guard<std::mutex> hold(unzipStateLock);
    if (unzipRunning)
        return UNZIP_ERROR_BUSY;
    unzipOptions = std::move(options);
    return UNZIP_OK;
}

ULONG APIENTRY Unzip(PCSZ archiveName, PULONG filesWritten, ULONG maxEntries)
{
    if (!archiveName)
        return UNZIP_ERROR_ARGS;
    unzip::Options options;
    unzip::Callbacks callbacks;
    {
        // Released before the unpacking starts, so a callback that calls UnzipInit gets the busy
        // answer instead of a deadlock.
        std::lock_guard<std::mutex> hold(unzipStateLock);
        if (unzipRunning)
            return UNZIP_ERROR_BUSY;
        unzipRunning = true;
        options = unzipOptions;
        callbacks = unzipCallbacks;
    }
    ULONG written = 0;
    ULONG result = unzip::Extractor(options, callbacks).run(archiveName, maxEntries, written);
    // Added even after a failure: archives giving 3 and 5 files bring a zeroed counter to 8.
    if (filesWritten)
        *filesWritten += written;
    unzipRunning = false;
    return result;
}
