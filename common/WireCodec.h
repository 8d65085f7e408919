// WireCodec.h: the byte kit both servers' protocols are written with: a reader and a writer of
// wire fields that never pass the end of their buffer, and the 6-byte packet header the talk and
// the call protocol share (type, a second byte, a little-endian payload length). Which records
// travel and what their fields mean stays with each protocol's own codec.
#ifndef WIRECODEC_H
#define WIRECODEC_H

#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t WIRE_HEADER_SIZE = 6;

struct WireHeader {
    uint8_t type = 0;
    uint8_t aux = 0;       // the second byte: reserved (0) in talk, echoed back by the echo server
    uint32_t length = 0;   // payload bytes that follow the header at once
};

// The header in wire order: type, aux, length little-endian.
void WireEncodeHeader(const WireHeader& header, std::span<uint8_t, WIRE_HEADER_SIZE> out);
WireHeader WireDecodeHeader(std::span<const uint8_t, WIRE_HEADER_SIZE> in);

// Reads wire fields in order. A read past the end yields zeros and marks the reader failed, so a
// short payload can never be read beyond.
class WireReader {
public:
    explicit WireReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    uint8_t byte();
    uint32_t u32();
    // A text field of the array's width; the last byte of the array is always zero, and a field
    // the payload holds only part of reads as all zeros.
    template <size_t N> void text(char (&field)[N]) { textInto(field, N); }
    // A field of the span's width exactly as it stands, nothing forced to zero; the bytes past the
    // end of the payload read as zeros.
    void bytes(std::span<char> field);
    bool failed() const { return m_failed; }
    bool atEnd() const { return !m_failed && m_position == m_bytes.size(); }

private:
    void textInto(char* field, size_t width);
    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
    bool m_failed = false;
};

// Writes wire fields in order into a buffer of known size; never past its end.
class WireWriter {
public:
    explicit WireWriter(std::span<uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    void byte(uint8_t value);
    void u32(uint32_t value);
    // The whole field as it stands, terminator and the bytes after it included.
    template <size_t N> void text(const char (&field)[N]) { textFrom(field, N); }
    bool failed() const { return m_failed; }
    bool atEnd() const { return !m_failed && m_position == m_bytes.size(); }

private:
    void textFrom(const char* field, size_t width);
    std::span<uint8_t> m_bytes;
    size_t m_position = 0;
    bool m_failed = false;
};

#endif
