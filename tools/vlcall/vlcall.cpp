// vlcall.cpp: a caller for checking an echo server, and the line between a user's microphone,
// camera and the network: it calls, prints every reply in order, then sends test messages of
// each kind (audio, video, text) and reports how long their echoes take to come back.
//
//   vlcall [host [port]] [-count N] [-size BYTES]
#include "CallWire.h"
#include "NetSocket.h"
#include "vlsock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long CALL_REPLY_WAIT = 5000;   // ms for any one message to arrive
constexpr int CALL_DEFAULT_COUNT = 20;
constexpr uint32_t CALL_DEFAULT_SIZE = 500;

struct Message {
    WireHeader header;
    std::vector<uint8_t> body;
};

struct Kind {
    const char* name;
    uint8_t type;
};

const Kind KINDS[] = { { "audio", 4 }, { "video", 38 }, { "text", 58 } };

// The exact control types are tried first; CallKindOf sorts the rest into media kinds.
const char* callTypeName(uint8_t type)
{
    switch (type) {
    case CP_HELLO: return "CP_HELLO";
    case CP_VERSION_OK: return "CP_VERSION_OK";
    case CP_VERSION_BAD: return "CP_VERSION_BAD";
    case CP_HANGUP: return "CP_HANGUP";
    case CP_ACCEPT: return "CP_ACCEPT";
    case CP_CALL: return "CP_CALL";
    case CP_CALL_REPLY: return "CP_CALL_REPLY";
    case CP_USER_INFO: return "CP_USER_INFO";
    case CP_END: return "CP_END";
    }
    switch (CallKindOf(type)) {
    case CallKind::Audio: return "audio";
    case CallKind::Video: return "video";
    case CallKind::Text: return "text";
    case CallKind::Other: break;
    }
    return "unknown";
}

// A text field of a record as it may be shown: cut at its terminator, unprintable bytes as '?'.
std::string callPrintable(const uint8_t* bytes, size_t size)
{
    std::string text;
    // The size bounds the loop as well, since a full field may have no terminator. Bytes from 0x80
    // up pass unchanged, so "Al", a line feed and "ice" come out as "Al?ice".
    for (size_t i = 0; i < size && bytes[i]; ++i)
        text += (bytes[i] < 0x20 || bytes[i] == 0x7f) ? '?' : static_cast<char>(bytes[i]);
    return text;
}

// send may take fewer bytes than offered, so the loop moves on by what was accepted. The cap of
// 65536 keeps the count within an int. A count of zero succeeds without a call.
bool callSendAll(int socket, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        int sent = send(socket, bytes, static_cast<int>(std::min<size_t>(count, 65536)), 0);
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}

// Header and body go into one buffer so that they are handed to the socket together; with Nagle's
// algorithm off, separate sends could leave as separate segments. The header's length counts the
// body only, as callReceive expects.
bool callSend(int socket, uint8_t type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes(CALL_HEADER_SIZE);
    WireEncodeHeader({ type, 0, static_cast<uint32_t>(body.size()) },
        std::span<uint8_t, CALL_HEADER_SIZE>(bytes.data(), CALL_HEADER_SIZE));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return callSendAll(socket, bytes.data(), bytes.size());
}

// Exactly count bytes, each wait for more at most CALL_REPLY_WAIT.
bool callReceiveExactly(int socket, uint8_t* buffer, size_t count)
{
    while (count > 0) {
        int ready[1] = { socket };
        // The time limit starts anew for each piece, so a message that trickles in may take longer
        // than CALL_REPLY_WAIT altogether. An empty body asks for zero bytes and never gets here.
        if (os2_select(ready, 1, 0, 0, CALL_REPLY_WAIT) <= 0)
            return false;
        int received = recv(socket, buffer, static_cast<int>(std::min<size_t>(count, 65536)), 0);
        if (received <= 0)
            return false;
        buffer += received;
        count -= static_cast<size_t>(received);
    }
    return true;
}

// Timeout, closed connection, socket error and excessive length all return false. The position in
// the stream is then unknown, so callers give up the connection and do not read on.
bool callReceive(int socket, Message& message)
{
    uint8_t header[CALL_HEADER_SIZE];
    if (!callReceiveExactly(socket, header, sizeof header))
        return false;
    message.header = WireDecodeHeader(header);
    // The length comes straight from the peer, so it is checked before the body is allocated.
    if (message.header.length > 64 * 1024 * 1024)
        return false;   // no echo server sends that; the stream is not what we think
    message.body.resize(message.header.length);
    return callReceiveExactly(socket, message.body.data(), message.body.size());
}

void callPrintReply(const Message& message)
{
    std::printf("< %s", callTypeName(message.header.type));
    // The size is checked because the label is read at a fixed offset; a shorter record is printed
    // with its type and length only.
    if (message.header.type == CP_USER_INFO && message.body.size() >= CALL_USER_INFO_SIZE) {
        std::printf(" name \"%s\" label \"%s\"", callPrintable(message.body.data(), 31).c_str(),
            callPrintable(message.body.data() + CALL_USER_INFO_LABEL_OFFSET, CALL_USER_INFO_LABEL_SIZE)
                .c_str());
    } else if (message.header.type == CP_CALL_REPLY) {
        std::printf(" name \"%s\"",
            callPrintable(message.body.data(), std::min(message.body.size(), CALL_NAME_SIZE)).c_str());
    }
    std::printf(" (%u bytes)\n", message.header.length);
}

double callMilliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Sends count messages of the kind one after another, each after the last one's echo. A hello
// goes out first as a marker: its answer before any echo means the server does not echo the kind.
bool callMeasure(int socket, const Kind& kind, int count, uint32_t size)
{
    std::vector<uint8_t> body(size);
    // The pattern shows up shifted, cut or mixed-up echoes: audio starts 4, 11, 18 and wraps to 0
    // at byte 36. It repeats only every 256 bytes, as 7 and 256 have no common factor.
    for (uint32_t i = 0; i < size; ++i)
        body[i] = static_cast<uint8_t>(i * 7 + kind.type);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        // The time runs from before both sends until the first reply is complete. It includes
        // sending the hello but not waiting for its answer.
        Clock::time_point sent = Clock::now();
        if (!callSend(socket, kind.type, body) || !callSend(socket, CP_HELLO, { 3, 0, 0 }))
            return false;
        Message first, second;
        if (!callReceive(socket, first))
            return false;
        Clock::time_point back = Clock::now();
        // Only the hello was answered, so nothing of this round is left to read and the next kind
        // can be tested on the same connection. That is why this counts as success.
        if (first.header.type == CP_VERSION_OK) {
            std::printf("%-5s (type %u, %u bytes): not echoed; the server has this kind switched off\n",
                kind.name, kind.type, size);
            return true;
        }
        // The hello's answer has to be taken off the stream too, or the next round would read it
        // first and report the kind as not echoed.
        if (!callReceive(socket, second))
            return false;
        if (first.header.type != kind.type || first.body != body) {
            std::printf("%-5s: the echo differs from what was sent (type %u, %zu bytes)\n", kind.name,
                first.header.type, first.body.size());
            return false;
        }
        times.push_back(callMilliseconds(back - sent));
    }
    std::sort(times.begin(), times.end());
    // For an even count the median is the upper of the two middle values: with 20 echoes it is
    // index 10, the eleventh smallest. The count must be at least 1 for front and back to exist,
    // which main ensures.
    std::printf("%-5s (type %u, %u bytes): %d echoes, round trip min %.3f ms, median %.3f ms, max %.3f ms\n",
        kind.name, kind.type, size, count, times.front(), times[times.size() / 2], times.back());
    return true;
}

int callUsage()
{
    std::fprintf(stderr, "usage: vlcall [host [port]] [-count N] [-size BYTES]\n");
    return 2;
}

}

// Connects, introduces itself with a hello and a call record, prints the four opening replies and
// then measures each kind on the same connection. Returns 2 for a bad command line and 1 when the
// host, the connection or a test fails.
int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    uint16_t port = 1777;
    int count = CALL_DEFAULT_COUNT;
    uint32_t size = CALL_DEFAULT_SIZE;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option given last, without its value, matches neither option branch nor the
        // positional ones and ends in the usage text. A size of 0 is allowed and tests messages
        // with an empty body.
        if (argument == "-count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
            if (count < 1 || count > 100000)
                return callUsage();
        } else if (argument == "-size" && i + 1 < argc) {
            long value = std::strtol(argv[++i], nullptr, 10);
            if (value < 0 || value > 1024 * 1024)
                return callUsage();
            size = static_cast<uint32_t>(value);
        } else if (argument[0] != '-' && positional == 0) {
            host = argument;
            ++positional;
        } else if (argument[0] != '-' && positional == 1) {
            port = static_cast<uint16_t>(std::atoi(argv[i]));
            ++positional;
        } else {
            return callUsage();
        }
    }

    sock_init();
    // A dotted address is tried before a name lookup. Both give the address in network byte order,
    // so it needs no conversion, unlike the port.
    uint32_t address = inet_addr(host.c_str());
    if (address == INADDR_NONE) {
        hostent* entry = gethostbyname(host.c_str());
        if (!entry || !entry->h_addr) {
            std::fprintf(stderr, "vlcall: unknown host %s\n", host.c_str());
            return 1;
        }
        std::memcpy(&address, entry->h_addr, sizeof address);
    }
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    std::printf("Calling %s port %u\n", host.c_str(), port);
    if (socket == -1 || connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        std::fprintf(stderr, "vlcall: cannot connect: %s\n", NetErrorText(sock_errno()));
        return 1;
    }
    // Nagle's algorithm would hold a small message back until earlier data is acknowledged, and
    // that wait would be counted in the round trips.
    int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // The record is zero-filled, so the name copied without its terminator still ends in a zero.
    std::vector<uint8_t> record(CALL_RECORD_SIZE, 0);
    std::memcpy(record.data(), "vlcall", 6);
    if (!callSend(socket, CP_HELLO, { CALL_VERSION[0], CALL_VERSION[1], CALL_VERSION[2] })
        || !callSend(socket, CP_CALL, record)) {
        std::fprintf(stderr, "vlcall: the connection failed\n");
        return 1;
    }
    // The greeting, the version answer and the call answer, in the order they come.
    for (int i = 0; i < 4; ++i) {
        // The number of replies read here has to match what the server sends: one left over would
        // be taken by callMeasure for its first echo, and one too many would wait until the
        // timeout and fail.
        Message reply;
        if (!callReceive(socket, reply)) {
            std::fprintf(stderr, "vlcall: no answer to the call\n");
            return 1;
        }
        callPrintReply(reply);
    }
    for (const Kind& kind : KINDS) {
        if (!callMeasure(socket, kind, count, size)) {
            std::fprintf(stderr, "vlcall: the call broke off while testing %s\n", kind.name);
            return 1;
        }
    }
    // The result is ignored because the socket is closed next either way.
    callSend(socket, CP_END, {});
    soclose(socket);
    return 0;
}
