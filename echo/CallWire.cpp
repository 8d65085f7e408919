// CallWire.cpp: encoding and decoding of the call protocol's records with the shared wire kit,
// byte by byte in wire order. Nothing here is cast to or from a buffer, so padding and byte order
// never leak.
#include "CallWire.h"

#include <algorithm>
#include <cstring>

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

bool CallVersionMatches(std::span<const uint8_t> body)
{
    if (body.size() < CALL_VERSION_SIZE)
        return false;
    return std::equal(CALL_VERSION, CALL_VERSION + CALL_VERSION_SIZE, body.begin());
}

CallRecord CallDecodeRecord(std::span<const uint8_t> body)
{
    CallRecord record;
    WireReader in(body.first(std::min(body.size(), CALL_RECORD_SIZE)));
    in.bytes(record.name);
    in.bytes(record.text1);
    record.callAttr = in.byte();
    in.bytes(record.text2);
    return record;
}

void CallEncodeRecord(const CallRecord& record, std::span<uint8_t, CALL_RECORD_SIZE> out)
{
    WireWriter writer(out);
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
