// The talk protocol's bytes: header layout, record offsets, sanitising and the packet reader.
#include "TalkWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lays out a login record by hand, independent of the encoder: name at 0, text2 at 62, attr1 at
// 103, then attr2, the two states and text3 from 107. The zero fill terminates whatever is shorter
// than its field.
std::vector<uint8_t> LoginBytes(const std::string& name, uint8_t attr1, const std::string& text2 = "t2")
{
    std::vector<uint8_t> bytes(LOGIN_RECORD_SIZE, 0);
    // The limit spans two 31-byte fields, so a long name can run past its own. With 45 letters,
    // bytes 0 to 44 are filled and the name field holds no terminator.
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), size_t { 31 + 31 }));
    // All 41 bytes may be used, so a 41-letter text fills 62 to 102 and leaves no terminator
    // before attr1.
    std::memcpy(bytes.data() + 62, text2.data(), std::min(text2.size(), size_t { 41 }));
    bytes[103] = attr1;
    bytes[104] = 7;
    bytes[105] = 1;
    bytes[106] = 2;
    bytes[107] = 'x';
    return bytes;
}

std::vector<uint8_t> Framed(uint8_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(TALK_HEADER_SIZE);
    // The fixed-size span needs the vector to hold exactly the header at this point, which is why
    // the payload is appended afterwards.
    WireEncodeHeader(
        { type, 0, static_cast<uint32_t>(payload.size()) }, std::span<uint8_t, TALK_HEADER_SIZE>(bytes));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

}   // namespace

TEST(TalkWire, HeaderIsTypeZeroAndLittleEndianLength)
{
    uint8_t header[TALK_HEADER_SIZE];
    // Four different length bytes, so a swap of any two would show.
    WireEncodeHeader({ TP_CHAT, 0, 0x01020304 }, header);
    const uint8_t want[] = { 78, 0, 0x04, 0x03, 0x02, 0x01 };
    EXPECT_EQ(0, std::memcmp(header, want, sizeof want));

    // The second byte is not zero here: decoding hands it on as aux and does not refuse the
    // header.
    const uint8_t received[] = { 65, 0x5a, 0x02, 0, 0, 0 };
    const WireHeader decoded = WireDecodeHeader(received);
    EXPECT_EQ(decoded.type, TP_STATUS);
    EXPECT_EQ(decoded.aux, 0x5a);
    EXPECT_EQ(decoded.length, 2u);
}

TEST(TalkWire, LoginIsSanitisedBeforeAnyoneSeesIt)
{
    struct Case {
        const char* why;
        std::string name;
        uint8_t attr1;
        std::string text2;
        std::string wantName;
        uint8_t wantAttr1;
        std::string wantText2;
    };
    const Case cases[] = {
        { "30 characters fit", std::string(30, 'a'), 10, "t", std::string(30, 'a'), 10, "t" },
        { "a 31st character is cut", std::string(45, 'b'), 0, "t", std::string(30, 'b'), 0, "t" },
        { "attr1 above 10 becomes 0", "ann", 11, "t", "ann", 0, "t" },
        { "attr1 255 becomes 0", "ann", 255, "t", "ann", 0, "t" },
        { "a 40-character text2 is kept", "ann", 3, std::string(40, 'c'), "ann", 3, std::string(40, 'c') },
        { "a 41-character text2 is cut to 40", "ann", 3, std::string(41, 'd'), "ann", 3,
            std::string(40, 'd') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh record for each case, so no value can be left over from the one before.
        LoginRecord login {};
        ASSERT_TRUE(TalkDecodeLogin(LoginBytes(c.name, c.attr1, c.text2), login));
        EXPECT_EQ(std::string(login.name), c.wantName);
        EXPECT_EQ(login.attr1, c.wantAttr1);
        EXPECT_EQ(std::string(login.text2), c.wantText2);
        // Checked in every case, since cutting a long name or text2 must leave the fields behind
        // it in place.
        EXPECT_EQ(login.attr2, 7);
        EXPECT_EQ(login.state1, 1);
        EXPECT_EQ(login.state2, 2);
        EXPECT_EQ(std::string(login.text3), "x");
    }
}

TEST(TalkWire, LoginOfAnyOtherLengthIsRefused)
{
    // 147 and 149 lie one byte either side of the accepted 148, and 189 is the length of a person
    // record.
    for (size_t size : { size_t { 0 }, size_t { 147 }, size_t { 149 }, size_t { 189 } }) {
        SCOPED_TRACE(size);
        LoginRecord login {};
        EXPECT_FALSE(TalkDecodeLogin(std::vector<uint8_t>(size, 'a'), login));
    }
}

TEST(TalkWire, PersonRecordPutsTheAddressAfterText2)
{
    PersonRecord person {};
    TalkSetField(person.name, "ann");
    TalkSetField(person.text1, "one");
    TalkSetField(person.text2, "two");
    TalkSetField(person.address, "127.0.0.2");
    person.attr1 = 4;
    person.attr2 = 5;
    person.state1 = 6;
    person.state2 = 7;
    TalkSetField(person.text3, "three");
    uint8_t bytes[PERSON_RECORD_SIZE];
    // Filled with a value other than zero, so a terminator or padding byte the encoder failed to
    // write would be noticed.
    std::memset(bytes, 0xee, sizeof bytes);
    TalkEncodePerson(person, bytes);

    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "ann");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 31)), "one");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 62)), "two");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 103)), "127.0.0.2");
    // The 41-byte address at 103 moves this field to 144, whereas a login record has it at 103.
    EXPECT_EQ(bytes[144], 4);
    EXPECT_EQ(bytes[145], 5);
    EXPECT_EQ(bytes[146], 6);
    EXPECT_EQ(bytes[147], 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 148)), "three");
    // The last byte of text3, which runs from 148 to 188.
    EXPECT_EQ(bytes[188], 0);

    PersonRecord back {};
    ASSERT_TRUE(TalkDecodePerson(bytes, back));
    EXPECT_EQ(std::string(back.address), "127.0.0.2");
    EXPECT_EQ(back.state2, 7);
    // One byte short of the full record is refused.
    EXPECT_FALSE(TalkDecodePerson(std::span<const uint8_t>(bytes, 188), back));
}

TEST(TalkWire, ReportsAreNameThenStates)
{
    UpdateReport update {};
    // Forty letters for a 31-byte field: 30 are kept with a terminator at byte 30, so the states
    // follow at 31 and 32.
    TalkSetField(update.name, std::string(40, 'n'));
    update.state1 = 9;
    update.state2 = 8;
    uint8_t bytes[UPDATE_REPORT_SIZE];
    TalkEncodeUpdate(update, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), std::string(30, 'n'));
    EXPECT_EQ(bytes[31], 9);
    EXPECT_EQ(bytes[32], 8);

    uint8_t logout[LOGOUT_REPORT_SIZE];
    std::memset(logout, 'z', sizeof logout);   // no terminator on the wire: the decoder adds one
    char name[TALK_NAME_SIZE];
    ASSERT_TRUE(TalkDecodeLogout(logout, name));
    EXPECT_EQ(std::string(name), std::string(30, 'z'));
    // A logout report is the bare 31-byte name field, so 30 bytes are too few.
    EXPECT_FALSE(TalkDecodeLogout(std::span<const uint8_t>(logout, 30), name));
    EXPECT_FALSE(TalkDecodeUpdate(std::span<const uint8_t>(bytes, 32), update));
}

TEST(TalkWire, HelloIsJudgedByItsFirstThreeBytes)
{
    struct Case {
        std::vector<uint8_t> payload;
        bool client, link;
    };
    // The second byte separates a client (0) from a link (2). Bytes after the third are ignored,
    // while a shorter payload or another first byte matches neither.
    const Case cases[] = {
        { { 3, 0, 0 }, true, false },
        { { 3, 2, 0 }, false, true },
        { { 3, 0, 0, 9, 9 }, true, false },
        { { 3, 0 }, false, false },
        { {}, false, false },
        { { 2, 0, 0 }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.payload));
        EXPECT_EQ(TalkHelloMatches(c.payload, CLIENT_VERSION), c.client);
        EXPECT_EQ(TalkHelloMatches(c.payload, LINK_VERSION), c.link);
    }
}

TEST(TalkWire, PrivateRecipientMustBeTerminatedInsideThePayload)
{
    std::string_view recipient;
    // Kept in a named vector because a string_view owns nothing: the bytes must still exist when
    // the recipient is compared. What follows the zero is not part of the name.
    const std::vector<uint8_t> good = { 'B', 'o', 'b', 0, 'h', 'i' };
    ASSERT_TRUE(TalkPrivateRecipient(good, recipient));
    EXPECT_EQ(recipient, "Bob");
    // Without a zero inside the payload the call fails instead of reading on past its end.
    EXPECT_FALSE(TalkPrivateRecipient(std::vector<uint8_t> { 'B', 'o', 'b' }, recipient));
    EXPECT_FALSE(TalkPrivateRecipient({}, recipient));
}

TEST(TalkWire, NamesCompareWithoutLetterCase)
{
    EXPECT_TRUE(TalkNamesEqual("Ann", "aNN"));
    EXPECT_FALSE(TalkNamesEqual("Ann", "Anna"));
    // Only letter case is forgiven; a trailing space makes a different name.
    EXPECT_FALSE(TalkNamesEqual("Ann", "Ann "));
}

TEST(TalkWire, ReaderTakesPacketsAByteAtATimeAndNothingOfTheNext)
{
    std::vector<uint8_t> stream = Framed(TP_CHAT, { 'h', 'i', 0 });
    const std::vector<uint8_t> second = Framed(TP_LOGOUT, {});
    stream.insert(stream.end(), second.begin(), second.end());

    TalkPacketReader reader;
    std::vector<TalkPacket> packets;
    for (uint8_t byte : stream) {
        // Asked anew for every byte, because the place to write moves on, from the header into the
        // payload and then to the next packet.
        std::span<uint8_t> wanted = reader.wanted();
        ASSERT_FALSE(wanted.empty());
        wanted[0] = byte;
        const TalkReadOutcome outcome = reader.received(1);
        ASSERT_NE(outcome, TalkReadOutcome::TooLong);
        // A finished packet is taken before more bytes are asked for. The logout has no payload,
        // so it is complete with the last byte of its header, which is also the last of the
        // stream.
        if (outcome == TalkReadOutcome::Complete)
            packets.push_back(reader.take());
    }
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].type, TP_CHAT);
    // Fatal, so the comparison below never reads beyond a shorter payload.
    ASSERT_EQ(packets[0].length, 3u);
    EXPECT_EQ(0, std::memcmp(packets[0].payload.get(), "hi", 3));
    EXPECT_EQ(packets[1].type, TP_LOGOUT);
    EXPECT_EQ(packets[1].length, 0u);
    // Taking the last packet leaves the reader between packets, with nothing begun.
    EXPECT_FALSE(reader.started());
}

TEST(TalkWire, ReaderRefusesAHugeLengthBeforeAllocating)
{
    struct Case {
        uint32_t length;
        TalkReadOutcome want;
    };
    // The limit itself is allowed, and Partial means the payload is still awaited; one more is
    // refused from the header alone. The largest 32-bit value would wrap if a header size were
    // added to it in 32 bits.
    const Case cases[] = {
        { TALK_MAX_PAYLOAD, TalkReadOutcome::Partial },
        { TALK_MAX_PAYLOAD + 1, TalkReadOutcome::TooLong },
        { 0xffffffff, TalkReadOutcome::TooLong },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TalkPacketReader reader;
        std::span<uint8_t> wanted = reader.wanted();
        // A new reader asks for the whole header at once, so the header can be encoded straight
        // into its buffer.
        ASSERT_EQ(wanted.size(), TALK_HEADER_SIZE);
        WireEncodeHeader({ TP_CHAT, 0, c.length }, wanted.first<TALK_HEADER_SIZE>());
        EXPECT_EQ(reader.received(TALK_HEADER_SIZE), c.want);
    }
}
