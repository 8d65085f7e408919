// CallWire.cpp: encoding and decoding of the call protocol's header and records, byte by byte
// in wire order. Nothing here is cast to or from a buffer, so padding and byte order never leak.
#include "CallWire.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads fields in wire order and never past the end: a missing byte reads as 0.
class CallReader {
public:
    explicit CallReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    uint8_t byte() { return m_position < m_bytes.size() ? m_bytes[m_position++] : 0; }
    void text(std::span<char> field)
    {
        for (char& c : field)
            c = static_cast<char>(byte());
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
};

class CallWriter {
public:
    explicit CallWriter(std::span<uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    void byte(uint8_t value) { m_bytes[m_position++] = value; }
    void text(std::span<const char> field)
    {
        for (char c : field)
            byte(static_cast<uint8_t>(c));
    }

private:
    std::span<uint8_t> m_bytes;
    size_t m_position = 0;
};

}

CallKind CallKindOf(uint8_t type)
{
    if (type == 4 || type == 5 || type == 10)
        return CallKind::Audio;
    if (type >= 38 && type <= 46)
        return CallKind::Video;
    if ((type >= 58 && type <= 61) || type == 70)
        return CallKind::Text;
    return CallKind::Other;
}

void CallEncodeHeader(const CallHeader& header, std::span<uint8_t, CALL_HEADER_SIZE> out)
{
    out[0] = header.type;
    out[1] = header.aux;
    out[2] = static_cast<uint8_t>(header.length);
    out[3] = static_cast<uint8_t>(header.length >> 8);
    out[4] = static_cast<uint8_t>(header.length >> 16);
    out[5] = static_cast<uint8_t>(header.length >> 24);
}

CallHeader CallDecodeHeader(std::span<const uint8_t, CALL_HEADER_SIZE> in)
{
    CallHeader header;
    header.type = in[0];
    header.aux = in[1];
    header.length = uint32_t(in[2]) | uint32_t(in[3]) << 8 | uint32_t(in[4]) << 16 | uint32_t(in[5]) << 24;
    return header;
}

bool CallVersionMatches(std::span<const uint8_t> body)
{
    if (body.size() < CALL_VERSION_SIZE)
        return false;
    return std::equal(CALL_VERSION, CALL_VERSION + CALL_VERSION_SIZE, body.begin());
}

CallRecord CallDecodeRecord(std::span<const uint8_t> body)
{
    CallRecord record;
    CallReader in(body.first(std::min(body.size(), CALL_RECORD_SIZE)));
    in.text(record.name);
    in.text(record.text1);
    record.callAttr = in.byte();
    in.text(record.text2);
    return record;
}

void CallEncodeRecord(const CallRecord& record, std::span<uint8_t, CALL_RECORD_SIZE> out)
{
    CallWriter writer(out);
    writer.text(record.name);
    writer.text(record.text1);
    writer.byte(record.callAttr);
    writer.text(record.text2);
}

std::string_view CallRecordName(const CallRecord& record)
{
    return std::string_view(record.name, strnlen(record.name, CALL_NAME_SIZE));
}

CallRecord CallEchoRecord()
{
    CallRecord record;
    std::memcpy(record.name, ECHO_PARTY_NAME, std::strlen(ECHO_PARTY_NAME));
    return record;
}

void CallEncodeEchoUserInfo(std::span<uint8_t, CALL_USER_INFO_SIZE> out)
{
    std::fill(out.begin(), out.end(), 0);
    std::memcpy(out.data(), ECHO_PARTY_NAME, std::strlen(ECHO_PARTY_NAME));
    size_t labelLength = std::min(std::strlen(ECHO_USER_LABEL), CALL_USER_INFO_LABEL_SIZE);
    std::memcpy(out.data() + CALL_USER_INFO_LABEL_OFFSET, ECHO_USER_LABEL, labelLength);
}
