// TalkWire.h: the bytes of the talk protocol. Framing (a packet reader that is fed from a socket a
// piece at a time; the 6-byte header and the field reader and writer are common's WireCodec), the
// packet types and the byte-exact codecs of the four records with their sanitising rules. Who
// sends what to whom lives in the server, not here.
#ifndef TALKWIRE_H
#define TALKWIRE_H

#include "WireCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

constexpr uint16_t CLIENT_PORT = 1779;
constexpr uint16_t SERVER_PORT = 1781;

// Packet types. Every multi-byte integer on the wire is little-endian.
constexpr uint8_t TP_HELLO = 1;
constexpr uint8_t TP_VERSION_OK = 2;
constexpr uint8_t TP_VERSION_BAD = 3;
constexpr uint8_t TP_NAME_IN_USE = 22;
constexpr uint8_t TP_LOGIN_REPORT = 62;
constexpr uint8_t TP_LOGOUT_REPORT = 63;
constexpr uint8_t TP_UPDATE_REPORT = 64;
constexpr uint8_t TP_STATUS = 65;
constexpr uint8_t TP_LOGIN = 66;
constexpr uint8_t TP_LOGOUT = 67;
constexpr uint8_t TP_KEEPALIVE = 68;
constexpr uint8_t TP_SHUTDOWN = 71;
constexpr uint8_t TP_PRIVATE_ON = 73;
constexpr uint8_t TP_PRIVATE = 74;
constexpr uint8_t TP_NOTICE = 77;
constexpr uint8_t TP_CHAT = 78;

// Header: type (1 byte), reserved (1 byte, 0 when sent), payload length (4 bytes).
constexpr size_t TALK_HEADER_SIZE = WIRE_HEADER_SIZE;
// The largest payload a peer may announce. No packet the server acts on comes near it, and a chat
// line is copied once per recipient, so a bigger one would let one client make the server hold
// that much again for every connection. A header announcing more drops the connection unread.
constexpr uint32_t TALK_MAX_PAYLOAD = 64 * 1024;

// Record sizes and text field widths (each width includes the terminating zero).
constexpr size_t LOGIN_RECORD_SIZE = 148;
constexpr size_t PERSON_RECORD_SIZE = 189;
constexpr size_t LOGOUT_REPORT_SIZE = 31;
constexpr size_t UPDATE_REPORT_SIZE = 33;
constexpr size_t TALK_NAME_SIZE = 31;
constexpr size_t TALK_TEXT1_SIZE = 31;
constexpr size_t TALK_TEXT2_SIZE = 41;
constexpr size_t TALK_ADDRESS_SIZE = 41;
constexpr size_t TALK_TEXT3_SIZE = 41;
constexpr uint8_t TALK_ATTR1_MAX = 10;

// The version triple a hello must carry: clients speak 3.0.0, server links 3.2.0.
struct TalkVersion {
    uint8_t major, minor, revision;
};
constexpr TalkVersion CLIENT_VERSION { 3, 0, 0 };
constexpr TalkVersion LINK_VERSION { 3, 2, 0 };

// Payload of TP_LOGIN as the server keeps it: every text terminated inside its width.
struct LoginRecord {
    char name[TALK_NAME_SIZE];
    char text1[TALK_TEXT1_SIZE];
    char text2[TALK_TEXT2_SIZE];
    uint8_t attr1;
    uint8_t attr2;
    uint8_t state1;
    uint8_t state2;
    char text3[TALK_TEXT3_SIZE];
};

// Payload of TP_LOGIN_REPORT: the login with the person's address after text2.
struct PersonRecord {
    char name[TALK_NAME_SIZE];
    char text1[TALK_TEXT1_SIZE];
    char text2[TALK_TEXT2_SIZE];
    char address[TALK_ADDRESS_SIZE];
    uint8_t attr1;
    uint8_t attr2;
    uint8_t state1;
    uint8_t state2;
    char text3[TALK_TEXT3_SIZE];
};

// Payload of TP_UPDATE_REPORT (TP_LOGOUT_REPORT is the name alone).
struct UpdateReport {
    char name[TALK_NAME_SIZE];
    uint8_t state1;
    uint8_t state2;
};

// True when the payload of a hello begins with the expected triple; later bytes do not count and a
// payload of fewer than three bytes is never accepted.
bool TalkHelloMatches(std::span<const uint8_t> payload, TalkVersion expected);

// A login of exactly LOGIN_RECORD_SIZE bytes, texts cut to their widths and attr1 above 10 read
// as 0. False for any other length.
bool TalkDecodeLogin(std::span<const uint8_t> payload, LoginRecord& login);
void TalkEncodeLogin(const LoginRecord& login, std::span<uint8_t, LOGIN_RECORD_SIZE> out);

// A person record as a link reports it; texts are cut to their widths and attr1 is clamped, as for
// a login. False unless the payload is exactly PERSON_RECORD_SIZE bytes.
bool TalkDecodePerson(std::span<const uint8_t> payload, PersonRecord& person);
void TalkEncodePerson(const PersonRecord& person, std::span<uint8_t, PERSON_RECORD_SIZE> out);

// The name of a logout report: false unless the payload is exactly LOGOUT_REPORT_SIZE bytes.
bool TalkDecodeLogout(std::span<const uint8_t> payload, char (&name)[TALK_NAME_SIZE]);
void TalkEncodeLogout(const char (&name)[TALK_NAME_SIZE], std::span<uint8_t, LOGOUT_REPORT_SIZE> out);

bool TalkDecodeUpdate(std::span<const uint8_t> payload, UpdateReport& update);
void TalkEncodeUpdate(const UpdateReport& update, std::span<uint8_t, UPDATE_REPORT_SIZE> out);

// The recipient at the start of a private message, or false when the payload holds no terminated
// name (such a message is not delivered).
bool TalkPrivateRecipient(std::span<const uint8_t> payload, std::string_view& recipient);

// Names are compared without regard to letter case (ASCII letters only, as the clients do).
bool TalkNamesEqual(std::string_view a, std::string_view b);

// The text of a fixed-width field up to its terminator (never beyond the field).
template <size_t N> std::string_view TalkFieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string_view(field, length);
}

// Copies text into a fixed-width field, cut to fit and zero-filled after it.
void TalkSetField(char* field, size_t width, std::string_view text);
template <size_t N> void TalkSetField(char (&field)[N], std::string_view text)
{
    TalkSetField(field, N, text);
}

// One packet as it arrives: the reader says where the next bytes go (the rest of the header, then
// the rest of the payload), so a socket can be read a piece at a time and no byte of the following
// packet is ever taken. A header announcing more than TALK_MAX_PAYLOAD is refused before anything
// is allocated.
enum class TalkReadOutcome { Partial, Complete, TooLong, NoMemory };

struct TalkPacket {
    uint8_t type = 0;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> payload;   // none when length is 0
    std::span<const uint8_t> bytes() const { return { payload.get(), length }; }
};

class TalkPacketReader {
public:
    // Where the next received bytes must go; never empty while a packet is incomplete.
    std::span<uint8_t> wanted();
    // Counts bytes written into wanted(). Complete: take the packet with take().
    TalkReadOutcome received(size_t count);
    // The finished packet; the reader starts on the next one.
    TalkPacket take();
    // True once some byte of the current packet has arrived.
    bool started() const { return m_headerFill > 0; }

private:
    uint8_t m_header[TALK_HEADER_SIZE] {};
    size_t m_headerFill = 0;
    TalkPacket m_packet;
    size_t m_payloadFill = 0;
};

#endif
