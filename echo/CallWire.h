// CallWire.h: the bytes of the peer call protocol: the 6-byte message header, the call record,
// the user information the answering side sends, the version triple, and which message types
// carry audio, video or text. Who answers what, and when a call ends, is EchoSession's business.
#ifndef CALLWIRE_H
#define CALLWIRE_H

#include "WireCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Message types. Every other value is accepted and dropped.
constexpr uint8_t CP_HELLO = 1;         // body: the caller's version triple
constexpr uint8_t CP_VERSION_OK = 2;    // no body
constexpr uint8_t CP_VERSION_BAD = 3;   // no body
constexpr uint8_t CP_HANGUP = 8;        // no body
constexpr uint8_t CP_ACCEPT = 9;        // no body
constexpr uint8_t CP_CALL = 11;         // body: the caller's CallRecord
constexpr uint8_t CP_CALL_REPLY = 12;   // body: the answering party's CallRecord
constexpr uint8_t CP_USER_INFO = 35;    // body: UserInfo
constexpr uint8_t CP_END = 36;          // no body

constexpr size_t CALL_HEADER_SIZE = WIRE_HEADER_SIZE;   // the header is WireHeader
constexpr size_t CALL_RECORD_SIZE = 104;
constexpr size_t CALL_USER_INFO_SIZE = 161;
constexpr size_t CALL_VERSION_SIZE = 3;
constexpr uint8_t CALL_VERSION[CALL_VERSION_SIZE] = { 3, 0, 0 };

// CallRecord layout: name 0-30, text1 31-61, callAttr 62, text2 63-103.
constexpr size_t CALL_NAME_SIZE = 31;
constexpr size_t CALL_TEXT1_SIZE = 31;
constexpr size_t CALL_TEXT2_SIZE = 41;

// UserInfo layout as the answering side fills it; every other byte is 0:
//   0-13    name "VLEcho Server" with its terminator
//   145-156 label, at most 12 characters
//   157     label terminator
constexpr size_t CALL_USER_INFO_LABEL_OFFSET = 145;
constexpr size_t CALL_USER_INFO_LABEL_SIZE = 12;

constexpr const char* ECHO_PARTY_NAME = "VLEcho Server";
// The label every session's user information carries; the caller shows it beside the name.
constexpr const char* ECHO_USER_LABEL = "Echo Test";

struct CallRecord {
    char name[CALL_NAME_SIZE] = {};
    char text1[CALL_TEXT1_SIZE] = {};
    uint8_t callAttr = 0;
    char text2[CALL_TEXT2_SIZE] = {};
};

enum class CallKind { Audio, Video, Text, Other };

// Audio is 4, 5 and 10; video 38-46; text 58-61 and 70; everything else is Other.
CallKind CallKindOf(uint8_t type);

// True when the body starts with the accepted triple 3, 0, 0. Bytes after the third are not
// looked at; a body of fewer than three bytes does not match.
bool CallVersionMatches(std::span<const uint8_t> body);

// The caller's record from a CP_CALL body: a body shorter than the record is padded with
// zeros, bytes past the record are ignored. Never fails.
CallRecord CallDecodeRecord(std::span<const uint8_t> body);
void CallEncodeRecord(const CallRecord& record, std::span<uint8_t, CALL_RECORD_SIZE> out);

// The record's name as text: up to its terminator, and never more than its 31 bytes.
std::string_view CallRecordName(const CallRecord& record);

// The answering party's own record and user information, as the echo server sends them.
CallRecord CallEchoRecord();
void CallEncodeEchoUserInfo(std::span<uint8_t, CALL_USER_INFO_SIZE> out);

#endif
