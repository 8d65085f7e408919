// WireCodec.cpp: the bounds-checked field reader and writer and the shared packet header, byte by
// byte in wire order; no buffer is ever cast to a record.
#include "WireCodec.h"

#include <cstring>

void WireEncodeHeader(const WireHeader& header, std::span<uint8_t, WIRE_HEADER_SIZE> out)
{
    // The span's fixed size equals the 1 + 1 + 4 bytes written, so the writer cannot fail and
    // needs no check.
    WireWriter wire(out);
    wire.byte(header.type);
    wire.byte(header.aux);
    wire.u32(header.length);
}

WireHeader WireDecodeHeader(std::span<const uint8_t, WIRE_HEADER_SIZE> in)
{
    WireReader wire(in);
    WireHeader header;
    header.type = wire.byte();
    header.aux = wire.byte();
    header.length = wire.u32();
    return header;
}

uint8_t WireReader::byte()
{
    // Failure is sticky: once any read has failed, later ones return 0 even if bytes remain, so a
    // caller can read a whole record and test failed() once at the end.
    if (m_failed || m_position >= m_bytes.size()) {
        m_failed = true;
        return 0;
    }
    return m_bytes[m_position++];
}

uint32_t WireReader::u32()
{
    uint32_t value = 0;
    // The lowest byte comes first: 34 12 00 00 reads as 0x1234. If the payload ends midway, the
    // missing high bytes are zero and the reader is marked failed.
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(byte()) << shift;
    return value;
}

void WireReader::bytes(std::span<char> field)
{
    // Going byte by byte keeps whatever part of the field is present, unlike textInto, which takes
    // all or nothing.
    for (char& c : field)
        c = static_cast<char>(byte());
}

void WireReader::textInto(char* field, size_t width)
{
    // m_position never exceeds the size, so the subtraction cannot wrap, whereas adding width to
    // the position could.
    if (m_failed || m_bytes.size() - m_position < width) {
        m_failed = true;
        std::memset(field, 0, width);
        return;
    }
    std::memcpy(field, m_bytes.data() + m_position, width);
    // This replaces the field's last wire byte, which still counts as consumed below.
    field[width - 1] = '\0';
    m_position += width;
}

void WireWriter::byte(uint8_t value)
{
    if (m_failed || m_position >= m_bytes.size()) {
        m_failed = true;
        return;
    }
    m_bytes[m_position++] = value;
}

void WireWriter::u32(uint32_t value)
{
    // With too little room the low bytes that fit are still written, so the buffer is usable only
    // if failed() is false.
    for (int shift = 0; shift < 32; shift += 8)
        byte(static_cast<uint8_t>(value >> shift));
}

void WireWriter::textFrom(const char* field, size_t width)
{
    // A field that does not fit is left out whole and the position stays put.
    if (m_failed || m_bytes.size() - m_position < width) {
        m_failed = true;
        return;
    }
    std::memcpy(m_bytes.data() + m_position, field, width);
    m_position += width;
}
