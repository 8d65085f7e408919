// FileReader.cpp: the kit's buffered reads through the control program's file calls.
#include "FileReader.h"

#include "vlos2.h"

#include <algorithm>
#include <cstring>

namespace gbm {

// Turns DosRead's possibly short answers into one buffered stream. readSome drains the buffer
// first, then either lets readFile fetch a large remainder or has refill load the next block. A
// failed positioning or read sets m_failed, which nothing here clears, so readFile makes no
// further DosRead calls even after a new seek.
APIRET fileSizeOf(HFILE file, uint32_t& size)
{
    FILESTATUS3 status {};
    if (DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status) != NO_ERROR)
        return GBM_ERROR_READ;
    // Offsets travel as signed 32-bit numbers to DosSetFilePtr.
    if (status.cbFile > 0x7FFFFFFFu)
        return GBM_ERROR_READ;
    size = status.cbFile;
    return GBM_OK;
}

bool FileReader::seek(uint32_t offset)
{
    // Dropped before the move is tried, since the buffered bytes belong to the old position.
    m_next = m_end = 0;
    if (offset > 0x7FFFFFFFu)
        return false;
    ULONG actual = 0;
    if (DosSetFilePtr(m_file, static_cast<LONG>(offset), FILE_BEGIN, &actual) != NO_ERROR) {
        m_failed = true;
        return false;
    }
    return true;
}

size_t FileReader::readFile(uint8_t* target, size_t count)
{
    size_t total = 0;
    while (total < count && !m_failed) {
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(count - total, 1u << 30));
        ULONG actual = 0;
        if (DosRead(m_file, target + total, chunk, &actual) != NO_ERROR) {
            m_failed = true;
            break;
        }
        // DosRead may deliver less than asked, so only a count of zero means the end.
        if (actual == 0)
            break;
        total += actual;
    }
    return total;
}

bool FileReader::refill()
{
    m_next = 0;
    m_end = readFile(m_buffer, BUFFER_SIZE);
    return m_end > 0;
}

size_t FileReader::readSome(void* target, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(target);
    size_t buffered = std::min(count, m_end - m_next);
    if (buffered > 0)
        std::memcpy(out, m_buffer + m_next, buffered);
    m_next += buffered;
    size_t total = buffered;
    if (total == count)
        return total;
    // The buffer is used up here, so bypassing it keeps the bytes in order. With 100 bytes
    // buffered and 70,000 wanted, the remaining 69,900 reach BUFFER_SIZE (65,536) and skip the
    // buffer.
    if (count - total >= BUFFER_SIZE)
        return total + readFile(out + total, count - total);
    while (total < count && refill()) {
        size_t part = std::min(count - total, m_end);
        std::memcpy(out + total, m_buffer, part);
        m_next = part;
        total += part;
    }
    return total;
}

bool FileReader::read(void* target, size_t count) { return readSome(target, count) == count; }

}
