// FileReader.h: buffered reading of a file the caller opened with DosOpen, for the readers of
// the kit. Tells a read error from the end of the file; large reads go straight to the target.
#pragma once

#include "vlgbm.h"

#include <cstddef>
#include <cstdint>

namespace gbm {

// Reads a little-endian field out of a byte buffer.
inline uint32_t readLe16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }
inline uint32_t readLe32(const uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The size of the open file; false (GBM_ERROR_READ) when it cannot be told or is 2 GiB or more.
APIRET fileSizeOf(HFILE file, uint32_t& size);

class FileReader {
public:
    explicit FileReader(HFILE file)
        : m_file(file)
    {
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Moves to an offset from the start; false when the file cannot be positioned.
    bool seek(uint32_t offset);
    // Exactly count bytes, or false at the end of the file or on a read error.
    bool read(void* target, size_t count);
    // Up to count bytes; how many were read (0 at the end or after an error).
    size_t readSome(void* target, size_t count);
    // The next byte, or -1 at the end or after an error.
    int byte()
    {
        if (m_next == m_end && !refill())
            return -1;
        return m_buffer[m_next++];
    }
    // GBM_ERROR_READ after a read error, else GBM_ERROR_TRUNCATED: why a read came up short.
    APIRET shortfall() const { return m_failed ? GBM_ERROR_READ : GBM_ERROR_TRUNCATED; }

private:
    bool refill();
    size_t readFile(uint8_t* target, size_t count);

    static constexpr size_t BUFFER_SIZE = 64 * 1024;
    HFILE m_file;
    bool m_failed = false;
    size_t m_next = 0;
    size_t m_end = 0;
    uint8_t m_buffer[BUFFER_SIZE];
};

}
