// UniqueFd.cpp: writing a whole buffer to a file descriptor, and a new file whole.
#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace hostfiles {

bool writeAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        // A write of 0 bytes leaves errno unset and size unchanged; without this exit the loop
        // would never end.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool writeNewFile(std::string& pathTemplate, const void* data, size_t size, mode_t mode)
{
    // mkostemp writes the chosen name over the Xs in the string itself, which is how the caller
    // learns it.
    UniqueFd fd(mkostemp(pathTemplate.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // fchmod replaces the owner-only mode that mkostemp gives, and the umask does not touch it.
    bool written = writeAll(fd.get(), data, size) && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0;
    // close stands first so that it runs even after a failed write; release keeps the destructor
    // from closing the same number again.
    written = close(fd.release()) == 0 && written;
    if (!written)
        unlink(pathTemplate.c_str());
    return written;
}

}
