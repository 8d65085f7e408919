// CallWireTest.cpp: the call protocol's bytes: header order, record padding and cutting, the
// answering party's own records, the version check and the type families.
#include "CallWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Checks the call protocol's encoders, decoders and classifiers as plain functions on byte arrays,
// with no socket or server involved. Expected bytes are spelled out or built in a zeroed vector,
// so most results are held against a fixed layout, while one test sends a record through decode
// and encode and wants the same bytes back. Where one rule has many inputs, a table of cases runs
// in a loop and SCOPED_TRACE adds the case's text to a failure.
TEST(CallWire, HeaderIsTypeAuxThenLittleEndianLength)
{
    uint8_t bytes[CALL_HEADER_SIZE];
    WireEncodeHeader({ 38, 7, 0x04030201 }, bytes);
    const uint8_t want[CALL_HEADER_SIZE] = { 38, 7, 0x01, 0x02, 0x03, 0x04 };
    EXPECT_EQ(0, std::memcmp(bytes, want, sizeof want));

    // With every length bit set the result must be the unsigned 4294967295. The decoder applies no
    // size limit, so whoever reads the body has to.
    const uint8_t huge[CALL_HEADER_SIZE] = { 200, 255, 0xff, 0xff, 0xff, 0xff };
    WireHeader header = WireDecodeHeader(huge);
    EXPECT_EQ(header.type, 200);
    EXPECT_EQ(header.aux, 255);
    EXPECT_EQ(header.length, 0xffffffffu);
}

TEST(CallWire, CallerRecordIsPaddedAndItsNameCut)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> body;
        std::string wantName;
        uint8_t wantAttr;
        std::string wantText2;
    };
    std::vector<uint8_t> full(CALL_RECORD_SIZE, 0);
    std::memcpy(full.data(), "ann", 3);
    // The offsets are plain numbers on purpose of the layout: the attribute is byte 62 and the
    // second text starts at 63, so a shifted field fails here.
    full[62] = 9;
    std::memcpy(full.data() + 63, "hello", 5);
    std::vector<uint8_t> longer = full;
    longer.resize(300, 'z');
    std::vector<uint8_t> unterminated(CALL_RECORD_SIZE, 'x');
    const Case cases[] = {
        { "a whole record", full, "ann", 9, "hello" },
        { "bytes past the record are ignored", longer, "ann", 9, "hello" },
        { "a short body is padded with zeros", { 'b', 'o', 'b' }, "bob", 0, "" },
        { "an empty body is an empty record", {}, "", 0, "" },
        { "a name without a terminator is cut at 31 bytes", unterminated, std::string(31, 'x'), 'x',
            std::string(41, 'x') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CallRecord record = CallDecodeRecord(c.body);
        EXPECT_EQ(std::string(CallRecordName(record)), c.wantName);
        EXPECT_EQ(record.callAttr, c.wantAttr);
        // strnlen stops at the array's size, so the check cannot run past text2 when it holds no
        // terminator.
        EXPECT_EQ(std::string(record.text2, strnlen(record.text2, CALL_TEXT2_SIZE)), c.wantText2);
    }
}

TEST(CallWire, RecordRoundTripsByteForByte)
{
    std::vector<uint8_t> body(CALL_RECORD_SIZE);
    // Neighbouring bytes differ by 7, so a shifted field shows. Byte 31 is 218, not zero, so a
    // decoder that cut the name by writing a terminator into the record would fail.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t out[CALL_RECORD_SIZE];
    CallEncodeRecord(CallDecodeRecord(body), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + CALL_RECORD_SIZE), body);
}

TEST(CallWire, AnsweringPartyRecordsHoldOnlyTheirFields)
{
    uint8_t record[CALL_RECORD_SIZE];
    CallEncodeRecord(CallEchoRecord(), record);
    std::vector<uint8_t> wantRecord(CALL_RECORD_SIZE, 0);
    std::memcpy(wantRecord.data(), "VLEcho Server", 13);
    EXPECT_EQ(std::vector<uint8_t>(record, record + CALL_RECORD_SIZE), wantRecord);

    uint8_t info[CALL_USER_INFO_SIZE];
    // A byte the encoder skipped would stay 0xaa and differ from the zero expected in the padding.
    std::memset(info, 0xaa, sizeof info);
    CallEncodeEchoUserInfo(info);
    std::vector<uint8_t> wantInfo(CALL_USER_INFO_SIZE, 0);
    std::memcpy(wantInfo.data(), "VLEcho Server", 13);
    std::memcpy(wantInfo.data() + 145, ECHO_USER_LABEL, std::strlen(ECHO_USER_LABEL));
    EXPECT_LE(std::strlen(ECHO_USER_LABEL), 12u);
    EXPECT_EQ(std::vector<uint8_t>(info, info + CALL_USER_INFO_SIZE), wantInfo);
}

TEST(CallWire, VersionMatchesOnlyThreeZeroZero)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> body;
        bool want;
    };
    const Case cases[] = {
        { "the accepted triple", { 3, 0, 0 }, true },
        { "bytes after the triple are not compared", { 3, 0, 0, 9, 9 }, true },
        { "another minor", { 3, 1, 0 }, false },
        { "another revision", { 3, 0, 1 }, false },
        { "another major", { 2, 0, 0 }, false },
        { "a short body", { 3, 0 }, false },
        { "no body", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CallVersionMatches(c.body), c.want);
    }
}

TEST(CallWire, TypeFamilies)
{
    std::string kinds;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int type = 0; type < 256; ++type) {
        switch (CallKindOf(static_cast<uint8_t>(type))) {
        case CallKind::Audio: kinds += 'a'; break;
        case CallKind::Video: kinds += 'v'; break;
        case CallKind::Text: kinds += 't'; break;
        case CallKind::Other: kinds += '.'; break;
        }
    }
    std::string want(256, '.');
    for (int type : { 4, 5, 10 })
        want[type] = 'a';
    // Video is the unbroken run 38 to 46; audio and text have gaps, so 6 to 9 and 62 to 69 must
    // stay '.'.
    for (int type = 38; type <= 46; ++type)
        want[type] = 'v';
    for (int type : { 58, 59, 60, 61, 70 })
        want[type] = 't';
    EXPECT_EQ(kinds, want);
}
