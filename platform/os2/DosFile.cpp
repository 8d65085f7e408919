// DosFile.cpp: the file, search and device calls over Linux descriptors. Paths go through
// os2::translatePath; a name registered as a device opens that device instead of a file.
#include "FileSystem.h"
#include "vlos2.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns an errno value into a system error number for DosOpen. Several Linux causes share one
// number, and what is not listed becomes ERROR_OPEN_FAILED. Callers handle EEXIST and some ENOENT
// cases themselves where the context says more.
APIRET fileErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_FILE_EXISTS;
    }
    return ERROR_OPEN_FAILED;
}

// Opens again when a signal interrupts the call. O_CLOEXEC is added to every open so that programs
// started later do not inherit the descriptor. The mode counts only together with O_CREAT.
int openWithRetry(const char* path, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = open(path, flags | O_CLOEXEC, mode);
    while (descriptor == -1 && errno == EINTR);
    return descriptor;
}

}

APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG,
    ULONG fsOpenFlags, ULONG fsOpenMode, PVOID)
{
    if (!pszFileName || !phf)
        return ERROR_INVALID_PARAMETER;
    // Device names are tried before the flags and the mode are looked at, so those have no effect
    // on a device. A result of 0 means that the name is no device, and the path is then opened as
    // a file.
    if (HFILE device = os2::openDevice(pszFileName)) {
        *phf = device;
        if (pulAction)
            *pulAction = FILE_EXISTED;
        return NO_ERROR;
    }
    int access;
    // Only the low three bits select the access; the sharing and other bits above them are
    // ignored. A mode of 0x42 leaves 2, which is read and write.
    switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_READONLY: access = O_RDONLY; break;
    case OPEN_ACCESS_WRITEONLY: access = O_WRONLY; break;
    case OPEN_ACCESS_READWRITE: access = O_RDWR; break;
    default: return ERROR_INVALID_ACCESS;
    }
    // The low four bits say what to do with a file that exists, the next four what to do when
    // there is none. 0x12 splits into 2, replace it, and 0x10, create it.
    ULONG ifExists = fsOpenFlags & 0x0F;
    bool createIfNew = (fsOpenFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
    if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (fsOpenFlags & 0xF0) > OPEN_ACTION_CREATE_IF_NEW)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (!os2::translatePath(pszFileName, path))
        return ERROR_FILE_NOT_FOUND;

    int descriptor = -1;
    ULONG action = FILE_EXISTED;
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
        // Failing on an existing file while not creating a new one would leave no way to succeed,
        // so this pair is refused.
        if (!createIfNew)
            return ERROR_INVALID_PARAMETER;
        // O_EXCL makes the test and the creation one step, so a file that another process makes at
        // the same moment is not opened by mistake. The umask still narrows 0666.
        descriptor = openWithRetry(path.c_str(), access | O_CREAT | O_EXCL, 0666);
        // An existing file is answered with ERROR_OPEN_FAILED here, not with the ERROR_FILE_EXISTS
        // that fileErrorFromErrno would give.
        if (descriptor == -1)
            return errno == EEXIST ? ERROR_OPEN_FAILED : fileErrorFromErrno(errno);
        action = FILE_CREATED;
    } else {
        // Open what exists; create only what does not, so the action reported is the one taken.
        for (;;) {
            int truncate = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? O_TRUNC : 0;
            descriptor = openWithRetry(path.c_str(), access | truncate);
            if (descriptor != -1) {
                action = truncate ? FILE_TRUNCATED : FILE_EXISTED;
                break;
            }
            if (errno != ENOENT)
                return fileErrorFromErrno(errno);
            if (!createIfNew)
                return ERROR_OPEN_FAILED;
            // O_EXCL again: if someone else created the file since the open above failed, this
            // gives EEXIST and the loop goes back to open that file, so FILE_CREATED is reported
            // only for a file made here.
            descriptor = openWithRetry(path.c_str(), access | O_CREAT | O_EXCL, 0666);
            if (descriptor != -1) {
                action = FILE_CREATED;
                break;
            }
            // The first open cannot tell a missing file from a missing directory, as both give
            // ENOENT. When creating fails with ENOENT too, the directory is what is missing.
            if (errno != EEXIST)
                return errno == ENOENT ? ERROR_PATH_NOT_FOUND : fileErrorFromErrno(errno);
        }
    }
    // Linux lets a directory be opened for reading, so it is caught here. Opening one for writing
    // fails earlier with EISDIR, which maps to the same ERROR_ACCESS_DENIED.
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(descriptor);
        return ERROR_ACCESS_DENIED;
    }
    // The initial size applies only to a file just created or emptied; an existing file that was
    // merely opened keeps its length.
    if (action != FILE_EXISTED && cbFile > 0 && ftruncate(descriptor, cbFile) != 0) {
        close(descriptor);
        return ERROR_DISK_FULL;
    }
    *phf = static_cast<HFILE>(descriptor);
    if (pulAction)
        *pulAction = action;
    return NO_ERROR;
}

APIRET APIENTRY DosClose(HFILE hFile)
{
    if (os2::isDeviceHandle(hFile))
        return os2::closeDevice(hFile) ? NO_ERROR : ERROR_INVALID_HANDLE;
    // Linux has already freed the descriptor when close reports EINTR, so that counts as success.
    // Trying again could close a descriptor that another thread has just been given.
    return close(static_cast<int>(hFile)) == 0 || errno == EINTR ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    // A null buffer is accepted only for a read of 0 bytes. The count is cleared right after this
    // check, so later failures report 0 bytes read.
    if (!pcbActual || (!pBuffer && cbRead))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (os2::isDeviceHandle(hFile))
        return ERROR_INVALID_FUNCTION;
    ssize_t count;
    // Only an interrupted read is repeated. A short read is passed on as it is, and the end of the
    // file is NO_ERROR with a count of 0.
    do
        count = read(static_cast<int>(hFile), pBuffer, cbRead);
    while (count == -1 && errno == EINTR);
    if (count == -1)
        return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT;
    *pcbActual = static_cast<ULONG>(count);
    return NO_ERROR;
}

APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    if (!pcbActual || (!pBuffer && cbWrite))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (os2::isDeviceHandle(hFile))
        return ERROR_INVALID_FUNCTION;
    const char* position = static_cast<const char*>(pBuffer);
    ULONG remaining = cbWrite;
    // Goes on after short writes until everything is out. The caller's count grows with each
    // piece, so after an error it tells how much was written: 100 bytes with 60 accepted before
    // the disk fills gives ERROR_DISK_FULL and 60. With cbWrite 0 no write is made, so a bad
    // descriptor goes unnoticed.
    while (remaining > 0) {
        ssize_t count = write(static_cast<int>(hFile), position, remaining);
        if (count == -1 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (errno == ENOSPC)
                return ERROR_DISK_FULL;
            return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT;
        }
        position += count;
        remaining -= static_cast<ULONG>(count);
        *pcbActual += static_cast<ULONG>(count);
    }
    return NO_ERROR;
}

APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual)
{
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return ERROR_INVALID_FUNCTION;
    }
    if (os2::isDeviceHandle(hFile))
        return ERROR_INVALID_FUNCTION;
    // The distance is signed, so -10 from FILE_END lands ten bytes before the end. A target before
    // the start of the file makes lseek fail and becomes ERROR_INVALID_PARAMETER.
    off_t position = lseek(static_cast<int>(hFile), ib, whence);
    if (position == -1)
        return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
    if (position > static_cast<off_t>(0xFFFFFFFFu))
        return ERROR_INVALID_PARAMETER;
    if (ibActual)
        *ibActual = static_cast<ULONG>(position);
    return NO_ERROR;
}

APIRET APIENTRY DosQueryFileInfo(HFILE hFile, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    if (ulInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_PARAMETER;
    if (!pInfo || cbInfoBuf < sizeof(FILESTATUS3))
        return ERROR_BUFFER_OVERFLOW;
    if (os2::isDeviceHandle(hFile))
        return ERROR_INVALID_FUNCTION;
    struct stat status;
    if (fstat(static_cast<int>(hFile), &status) != 0)
        return ERROR_INVALID_HANDLE;
    // cbFile has 32 bits: a file of exactly 4 GiB would be reported as 0 bytes, so larger sizes
    // are refused instead of cut.
    if (status.st_size > static_cast<off_t>(0xFFFFFFFFu))
        return ERROR_BUFFER_OVERFLOW;
    FILESTATUS3 info {};
    os2::fileDateTime(status.st_mtime, info.fdateLastWrite, info.ftimeLastWrite);
    os2::fileDateTime(status.st_atime, info.fdateLastAccess, info.ftimeLastAccess);
    // This stat record holds no creation time; the creation fields get st_ctime, the time of the
    // last status change.
    os2::fileDateTime(status.st_ctime, info.fdateCreation, info.ftimeCreation);
    info.cbFile = static_cast<ULONG>(status.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file can therefore show less allocated than its length. Too large a value is
    // capped, not refused.
    long long allocated = status.st_blocks * 512LL;
    info.cbFileAlloc = allocated > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(allocated);
    // Looks at the owner's write bit alone, not at whether this process may write the file.
    info.attrFile = (status.st_mode & S_IWUSR) ? FILE_NORMAL : FILE_READONLY;
    *static_cast<FILESTATUS3*>(pInfo) = info;
    return NO_ERROR;
}

APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
    PULONG pcFileNames, ULONG ulInfoLevel)
{
    if (!pszFileSpec || !phdir || !pfindbuf || !pcFileNames)
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_PARAMETER;
    // A handle left from an earlier search is closed before the new one starts, and stays closed
    // even if the new search finds nothing.
    if (*phdir != HDIR_SYSTEM && *phdir != HDIR_CREATE)
        os2::closeSearch(*phdir);
    std::vector<os2::FoundFile> found;
    APIRET result = os2::findFiles(pszFileSpec, flAttribute, found);
    if (result != NO_ERROR) {
        *pcFileNames = 0;
        return result;
    }
    // Any value other than HDIR_SYSTEM asks for a new handle. The caller's handle is written only
    // at the end, once the first results have been delivered.
    HDIR handle = os2::addSearch(*phdir == HDIR_SYSTEM ? HDIR_SYSTEM : HDIR_CREATE, std::move(found));
    // The first batch goes through the same call as DosFindNext. If it fails, the search is
    // dropped here, since the caller never receives a handle to close it with.
    result = os2::continueSearch(handle, pfindbuf, cbBuf, pcFileNames);
    if (result != NO_ERROR) {
        os2::closeSearch(handle);
        return result;
    }
    *phdir = handle;
    return NO_ERROR;
}

APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames)
{
    if (!pfindbuf || !pcFilenames)
        return ERROR_INVALID_PARAMETER;
    return os2::continueSearch(hDir, pfindbuf, cbfindbuf, pcFilenames);
}

APIRET APIENTRY DosFindClose(HDIR hDir) { return os2::closeSearch(hDir); }

APIRET APIENTRY DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
    PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen)
{
    if (!os2::isDeviceHandle(hDevice))
        return ERROR_INVALID_CATEGORY;
    return os2::deviceControl(
        hDevice, category, function, pParams, cbParmLenMax, pcbParmLen, pData, cbDataLenMax, pcbDataLen);
}

BOOL APIENTRY VlRegisterDevice(PCSZ pszName, PFNVLDEVIOCTL ioctl, void* context)
{
    return os2::registerDevice(pszName, ioctl, context) ? TRUE : FALSE;
}

BOOL APIENTRY VlTranslatePath(PCSZ pszPath, PSZ pszNative, ULONG cbNative)
{
    std::string native;
    // The terminating zero counts: a path of 9 characters needs cbNative of at least 10. On
    // failure nothing is written to the buffer.
    if (!pszNative || !os2::translatePath(pszPath, native) || native.size() + 1 > cbNative)
        return FALSE;
    memcpy(pszNative, native.c_str(), native.size() + 1);
    return TRUE;
}

APIRET APIENTRY DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return ERROR_INVALID_FUNCTION;
    // A null pointer, 0 or a negative number leaves the limit alone and only asks for the current
    // one.
    LONG request = pcbReqCount ? *pcbReqCount : 0;
    if (request > 0) {
        // The request is added to the soft limit and capped at the hard one: 1024 plus 20 asks for
        // 1044, while 1024 plus 5000 under a hard limit of 4096 asks for 4096.
        rlim_t wanted = limit.rlim_cur + static_cast<rlim_t>(request);
        if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
            wanted = limit.rlim_max;
        rlimit raised { wanted, limit.rlim_max };
        // A refused raise is not an error: rlim_cur keeps its old value and the call still returns
        // NO_ERROR, so callers must read the returned maximum to see what they got.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit.rlim_cur = wanted;
    }
    if (pcbCurMaxFH)
        *pcbCurMaxFH = limit.rlim_cur > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(limit.rlim_cur);
    return NO_ERROR;
}
