// TalkWire.cpp: framing and record codecs of the talk protocol. Field by field, in wire order;
// no buffer is ever cast to a record.
#include "TalkWire.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A value out of range becomes 0, not the limit: 10 stays 10, while 11 and 255 both give 0.
uint8_t talkClampAttr1(uint8_t attr1) { return attr1 > TALK_ATTR1_MAX ? 0 : attr1; }

// Independent of the locale: 'Q' gives 'q', and bytes outside 'A' to 'Z', accented letters among
// them, come back unchanged.
char talkLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}   // namespace

bool TalkHelloMatches(std::span<const uint8_t> payload, TalkVersion expected)
{
    // Guards the three reads below against a short or empty payload.
    if (payload.size() < 3)
        return false;
    return payload[0] == expected.major && payload[1] == expected.minor && payload[2] == expected.revision;
}

bool TalkDecodeLogin(std::span<const uint8_t> payload, LoginRecord& login)
{
    // The size check comes before any field is written, so a payload of the wrong length leaves
    // login untouched. The fields add up to it: 31 + 31 + 41 + 4 + 41 = 148.
    if (payload.size() != LOGIN_RECORD_SIZE)
        return false;
    WireReader in(payload);
    in.text(login.name);
    in.text(login.text1);
    in.text(login.text2);
    login.attr1 = talkClampAttr1(in.byte());
    login.attr2 = in.byte();
    login.state1 = in.byte();
    login.state2 = in.byte();
    in.text(login.text3);
    return in.atEnd();
}

// The fixed extent of out makes the buffer size part of the type. Fields go out in the order
// TalkDecodeLogin reads them, so both must change together; attr1 is written as stored.
void TalkEncodeLogin(const LoginRecord& login, std::span<uint8_t, LOGIN_RECORD_SIZE> out)
{
    WireWriter wire(out);
    wire.text(login.name);
    wire.text(login.text1);
    wire.text(login.text2);
    wire.byte(login.attr1);
    wire.byte(login.attr2);
    wire.byte(login.state1);
    wire.byte(login.state2);
    wire.text(login.text3);
}

bool TalkDecodePerson(std::span<const uint8_t> payload, PersonRecord& person)
{
    // The login's 148 bytes and the 41-byte address make 189.
    if (payload.size() != PERSON_RECORD_SIZE)
        return false;
    WireReader in(payload);
    in.text(person.name);
    in.text(person.text1);
    in.text(person.text2);
    in.text(person.address);
    person.attr1 = talkClampAttr1(in.byte());
    person.attr2 = in.byte();
    person.state1 = in.byte();
    person.state2 = in.byte();
    in.text(person.text3);
    return in.atEnd();
}

void TalkEncodePerson(const PersonRecord& person, std::span<uint8_t, PERSON_RECORD_SIZE> out)
{
    WireWriter wire(out);
    wire.text(person.name);
    wire.text(person.text1);
    wire.text(person.text2);
    wire.text(person.address);
    wire.byte(person.attr1);
    wire.byte(person.attr2);
    wire.byte(person.state1);
    wire.byte(person.state2);
    wire.text(person.text3);
}

bool TalkDecodeLogout(std::span<const uint8_t> payload, char (&name)[TALK_NAME_SIZE])
{
    if (payload.size() != LOGOUT_REPORT_SIZE)
        return false;
    WireReader in(payload);
    in.text(name);
    return in.atEnd();
}

void TalkEncodeLogout(const char (&name)[TALK_NAME_SIZE], std::span<uint8_t, LOGOUT_REPORT_SIZE> out)
{
    WireWriter wire(out);
    wire.text(name);
}

bool TalkDecodeUpdate(std::span<const uint8_t> payload, UpdateReport& update)
{
    // A 31-byte name and two state bytes make 33.
    if (payload.size() != UPDATE_REPORT_SIZE)
        return false;
    WireReader in(payload);
    in.text(update.name);
    update.state1 = in.byte();
    update.state2 = in.byte();
    return in.atEnd();
}

void TalkEncodeUpdate(const UpdateReport& update, std::span<uint8_t, UPDATE_REPORT_SIZE> out)
{
    WireWriter wire(out);
    wire.text(update.name);
    wire.byte(update.state1);
    wire.byte(update.state2);
}

// The recipient is a view into the payload, not a copy, and lasts as long as those bytes do.
// "Bob", a zero and then the text gives "Bob"; a payload that starts with a zero gives an empty
// recipient and true.
bool TalkPrivateRecipient(std::span<const uint8_t> payload, std::string_view& recipient)
{
    const auto terminator = std::find(payload.begin(), payload.end(), uint8_t { 0 });
    if (terminator == payload.end())
        return false;
    recipient = std::string_view(
        reinterpret_cast<const char*>(payload.data()), static_cast<size_t>(terminator - payload.begin()));
    return true;
}

bool TalkNamesEqual(std::string_view a, std::string_view b)
{
    // Equal lengths are required first, which also keeps b[i] in range in the loop.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (talkLowerAscii(a[i]) != talkLowerAscii(b[i]))
            return false;
    }
    return true;
}

// Width must be at least 1, and text must not lie inside field, because the field is zeroed before
// the copy. With a width of 31, a text of 40 characters is cut to 30 and the last byte stays zero
// as terminator.
void TalkSetField(char* field, size_t width, std::string_view text)
{
    const size_t length = std::min(text.size(), width - 1);
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), length);
}

std::span<uint8_t> TalkPacketReader::wanted()
{
    // After 2 of the 6 header bytes this returns the remaining 4, so a read cannot run into the
    // payload before its length is known.
    if (m_headerFill < TALK_HEADER_SIZE)
        return { m_header + m_headerFill, TALK_HEADER_SIZE - m_headerFill };
    return { m_packet.payload.get() + m_payloadFill, m_packet.length - m_payloadFill };
}

// count must not exceed the size of the span that wanted() returned. One call fills either header
// or payload, not both.
TalkReadOutcome TalkPacketReader::received(size_t count)
{
    if (m_headerFill < TALK_HEADER_SIZE) {
        m_headerFill += count;
        if (m_headerFill < TALK_HEADER_SIZE)
            return TalkReadOutcome::Partial;
        const WireHeader header = WireDecodeHeader(std::span<const uint8_t, TALK_HEADER_SIZE>(m_header));
        // The announced length is tested before it is stored or used for an allocation.
        if (header.length > TALK_MAX_PAYLOAD)
            return TalkReadOutcome::TooLong;
        m_packet.type = header.type;
        m_packet.length = header.length;
        m_payloadFill = 0;
        // A packet without payload is complete with its header; waiting for more would mean asking
        // for zero bytes.
        if (header.length == 0)
            return TalkReadOutcome::Complete;
        m_packet.payload.reset(new (std::nothrow) uint8_t[header.length]);
        // Partial here means that the header is done and wanted() now points into the new buffer.
        return m_packet.payload ? TalkReadOutcome::Partial : TalkReadOutcome::NoMemory;
    }
    m_payloadFill += count;
    return m_payloadFill == m_packet.length ? TalkReadOutcome::Complete : TalkReadOutcome::Partial;
}

TalkPacket TalkPacketReader::take()
{
    TalkPacket packet = std::move(m_packet);
    // Moving empties the payload pointer but leaves type and length as they were, so the packet is
    // reset explicitly. With m_headerFill at 0, started() is false again.
    m_packet = TalkPacket {};
    m_headerFill = 0;
    m_payloadFill = 0;
    return packet;
}
