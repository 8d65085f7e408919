// UniqueFd.cpp: writing a whole buffer to a file descriptor.
#include "UniqueFd.h"

#include <cerrno>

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
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

}
