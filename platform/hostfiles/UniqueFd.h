// UniqueFd.h: the owner of a file descriptor, writing a whole buffer to one and writing a new
// file whole, shared by the stand-ins that write files (desktop objects, profiles, unzip).
#ifndef VL_UNIQUEFD_H
#define VL_UNIQUEFD_H

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace hostfiles {

// Owns a file descriptor and closes it when reset or destroyed; -1 is none.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1)
        : m_fd(fd)
    {
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Writes all size bytes, again after an interrupted or short write. False when a write fails
// (errno says why) or writes nothing at all (errno is then ENOSPC).
bool writeAll(int fd, const void* data, size_t size);

// Makes a new file from pathTemplate (its last six characters "XXXXXX" become the name), writes
// all of data to it with the given mode and flushes it to the disk, ready to be renamed or linked
// into place. False, with no file left behind, when a step fails.
bool writeNewFile(std::string& pathTemplate, const void* data, size_t size, mode_t mode);

}

#endif
