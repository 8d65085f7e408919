// EchoStreamHarness.cpp: the session runs on its own threads (session thread, handler, pump)
// exactly as for an accepted caller; a writer thread feeds the far end of an AF_UNIX pair and
// this thread reads it. What the session must send is worked out from the caller's bytes alone.
#include "EchoStreamHarness.h"

#include "CallWire.h"
#include "EchoSession.h"

#include "vlos2.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto HARNESS_TIME_LIMIT = std::chrono::seconds(20);

void appendMessage(std::vector<uint8_t>& out, uint8_t type, uint8_t aux, std::span<const uint8_t> body)
{
    uint8_t header[CALL_HEADER_SIZE];
    WireEncodeHeader({ type, aux, static_cast<uint32_t>(body.size()) }, header);
    out.insert(out.end(), header, header + CALL_HEADER_SIZE);
    out.insert(out.end(), body.begin(), body.end());
}

struct Expected {
    std::vector<uint8_t> bytes;   // everything the session must send, in order
    bool cutShort = false;        // the session ends with output queued: any prefix will do
};

bool switchedOn(uint8_t switches, CallKind kind)
{
    switch (kind) {
    case CallKind::Audio: return switches & 1;
    case CallKind::Video: return switches & 2;
    case CallKind::Text: return switches & 4;
    case CallKind::Other: return false;
    }
    return false;
}

// The answering side as the protocol describes it, message by message over the whole stream.
Expected expectedReplies(uint8_t switches, std::span<const uint8_t> stream)
{
    Expected expected;
    uint8_t userInfo[CALL_USER_INFO_SIZE];
    CallEncodeEchoUserInfo(userInfo);
    appendMessage(expected.bytes, CP_USER_INFO, 0, userInfo);
    bool refused = false;
    size_t position = 0;
    while (stream.size() - position >= CALL_HEADER_SIZE) {
        WireHeader header = WireDecodeHeader(stream.subspan(position).first<CALL_HEADER_SIZE>());
        position += CALL_HEADER_SIZE;
        if (header.length > CALL_BODY_LIMIT) {
            expected.cutShort = true;   // the session ends at once, with what it had queued
            return expected;
        }
        if (header.length > stream.size() - position)
            break;   // never whole: the session waits for the rest until the caller leaves
        std::span<const uint8_t> body = stream.subspan(position, header.length);
        position += header.length;
        if (refused)
            continue;
        switch (header.type) {
        case CP_HELLO:
            appendMessage(expected.bytes, CallVersionMatches(body) ? CP_VERSION_OK : CP_VERSION_BAD, 0, {});
            break;
        case CP_VERSION_BAD:
            refused = true;
            appendMessage(expected.bytes, CP_HANGUP, 0, {});
            break;
        case CP_HANGUP:
        case CP_END: expected.cutShort = true; return expected;
        case CP_CALL: {
            uint8_t record[CALL_RECORD_SIZE];
            CallEncodeRecord(CallEchoRecord(), record);
            appendMessage(expected.bytes, CP_CALL_REPLY, 0, record);
            appendMessage(expected.bytes, CP_ACCEPT, 0, {});
            break;
        }
        default:
            if (switchedOn(switches, CallKindOf(header.type)))
                appendMessage(expected.bytes, header.type, header.aux, body);
            break;
        }
    }
    return expected;
}

// Piece sizes from 1 to 4096 bytes in a pattern the seed picks; 0 sends everything at once.
size_t pieceSize(uint8_t pattern, size_t index)
{
    if (pattern == 0)
        return SIZE_MAX;
    return 1 + (size_t(pattern) * 2654435761u * (index + 1) >> 7) % 4096;
}

void writeStream(int socket, uint8_t pattern, std::span<const uint8_t> stream)
{
    size_t position = 0;
    for (size_t index = 0; position < stream.size();) {
        size_t piece = std::min(pieceSize(pattern, index), stream.size() - position);
        ssize_t sent = send(socket, stream.data() + position, piece, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;   // the session ended and closed its end
        position += size_t(sent);
        ++index;
    }
}

// Reads until the peer closes or, with want, until that many bytes are in; false at the limit.
// A signal (libFuzzer's timer, say) interrupting a call is no end.
bool readFrom(int socket, std::vector<uint8_t>& into, size_t want, Clock::time_point deadline)
{
    uint8_t buffer[65536];
    while (into.size() < want) {
        pollfd entry { socket, POLLIN, 0 };
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        int ready = poll(&entry, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t received = recv(socket, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return want == SIZE_MAX;
        into.insert(into.end(), buffer, buffer + received);
    }
    return true;
}

// One server for each setting of the switches, never freed: a session thread may still be in
// its last steps (its grace before it frees itself) when the check has returned.
EchoServer& serverFor(uint8_t switches)
{
    static EchoServer* servers[8] = {};
    static std::once_flag made[8];
    std::call_once(made[switches], [switches] {
        servers[switches] = new EchoServer;
        servers[switches]->echoAudio.store(switches & 1);
        servers[switches]->echoVideo.store(switches & 2);
        servers[switches]->echoText.store(switches & 4);
    });
    return *servers[switches];
}

// A session frees itself a grace period after its handler has ended, which may be after the
// check returned: at exit the last ones get the time to, before a leak check looks.
void waitForLastSessions() { DosSleep(2 * ECHO_SESSION_GRACE); }

}

std::string EchoStreamCheck(std::span<const uint8_t> input)
{
    [[maybe_unused]] static const int exitWaitRegistered = std::atexit(waitForLastSessions);
    if (input.size() < 2)
        return "";
    uint8_t switches = input[0] & 7;
    uint8_t pattern = input[1];
    std::span<const uint8_t> stream = input.subspan(2);
    Expected expected = expectedReplies(switches, stream);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return "no socket pair";
    auto* session = new CallSession;   // the session thread frees it, and closes pair[0]
    session->server = &serverFor(switches);
    session->socket = pair[0];
    session->acceptedAt = EchoClock::now();
    if (_beginthread(SessionThread, nullptr, ECHO_THREAD_STACK, session) == -1) {
        close(pair[0]);
        close(pair[1]);
        delete session;
        return "no session thread";
    }
    std::thread writer([&] { writeStream(pair[1], pattern, stream); });
    Clock::time_point deadline = Clock::now() + HARNESS_TIME_LIMIT;
    std::vector<uint8_t> received;
    std::string fault;
    if (expected.cutShort) {
        if (!readFrom(pair[1], received, SIZE_MAX, deadline))
            fault = "the session did not end after the caller ended it";
    } else {
        // Everything the session owes first; then the caller leaves and nothing more may come.
        if (!readFrom(pair[1], received, expected.bytes.size(), deadline))
            fault = "the session sent " + std::to_string(received.size()) + " of "
                + std::to_string(expected.bytes.size()) + " bytes";
        writer.join();
        shutdown(pair[1], SHUT_WR);
        if (fault.empty() && !readFrom(pair[1], received, SIZE_MAX, deadline))
            fault = "the session did not end after the caller left";
    }
    if (writer.joinable())
        writer.join();
    close(pair[1]);
    if (!fault.empty())
        return fault;
    if (received.size() > expected.bytes.size())
        return "the session sent " + std::to_string(received.size() - expected.bytes.size())
            + " bytes too many";
    if (!expected.cutShort && received.size() != expected.bytes.size())
        return "the session sent too little";
    auto differs = std::mismatch(received.begin(), received.end(), expected.bytes.begin());
    if (differs.first != received.end())
        return "the session's output differs at byte " + std::to_string(differs.first - received.begin());
    return "";
}

std::vector<std::vector<uint8_t>> EchoStreamSeeds()
{
    auto pattern = [](size_t count, uint8_t seed) {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    };
    auto stream = [&](uint8_t switches, uint8_t piecePattern, auto&& build) {
        std::vector<uint8_t> bytes { switches, piecePattern };
        build(bytes);
        return bytes;
    };
    std::vector<uint8_t> caller(CALL_RECORD_SIZE, 0);
    std::memcpy(caller.data(), "seed", 4);
    const uint8_t version[] = { 3, 0, 0 };
    const uint8_t otherVersion[] = { 3, 1, 0 };
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(stream(7, 0, [&](std::vector<uint8_t>& out) {
        appendMessage(out, CP_HELLO, 0, version);
        appendMessage(out, CP_CALL, 0, caller);
        appendMessage(out, 4, 7, pattern(500, 1));
        appendMessage(out, 41, 0, pattern(1400, 2));
        appendMessage(out, 58, 1, {});
        appendMessage(out, 70, 2, pattern(30, 3));
    }));
    seeds.push_back(stream(7, 13, [&](std::vector<uint8_t>& out) {
        // Bodies across the handler's 8192-byte pieces and the channel's 32768-byte buffer.
        for (size_t size : { 8191, 8192, 8193, 24577, 40000 })
            appendMessage(out, 42, uint8_t(size), pattern(size, uint8_t(size)));
    }));
    seeds.push_back(stream(5, 1, [&](std::vector<uint8_t>& out) {
        appendMessage(out, 0, 0, pattern(10, 4));
        appendMessage(out, 200, 9, pattern(300, 5));
        appendMessage(out, 5, 3, pattern(64, 6));
        appendMessage(out, 39, 3, pattern(64, 7));
        appendMessage(out, CP_HELLO, 0, otherVersion);
        appendMessage(out, CP_HELLO, 0, pattern(1, 8));
    }));
    seeds.push_back(stream(7, 77, [&](std::vector<uint8_t>& out) {
        appendMessage(out, 60, 0, pattern(100, 9));
        appendMessage(out, CP_VERSION_BAD, 0, {});
        appendMessage(out, 60, 0, pattern(100, 10));
        appendMessage(out, CP_END, 0, {});
    }));
    seeds.push_back(stream(7, 200, [&](std::vector<uint8_t>& out) {
        for (int i = 0; i < 12; ++i)
            appendMessage(out, 43, uint8_t(i), pattern(2000, uint8_t(i)));
        appendMessage(out, CP_END, 0, {});
        appendMessage(out, 43, 0, pattern(10, 0));
    }));
    seeds.push_back(stream(7, 3, [&](std::vector<uint8_t>& out) {
        appendMessage(out, 4, 0, pattern(20, 11));
        const uint8_t hugeLength[] = { 4, 0, 0xFF, 0xFF, 0xFF, 0xFF };
        out.insert(out.end(), std::begin(hugeLength), std::end(hugeLength));
    }));
    seeds.push_back(stream(7, 9, [&](std::vector<uint8_t>& out) {
        appendMessage(out, 46, 0, pattern(10, 12));
        const uint8_t halfAMessage[] = { 46, 0, 100, 0, 0, 0, 1, 2, 3 };
        out.insert(out.end(), std::begin(halfAMessage), std::end(halfAMessage));
    }));
    return seeds;
}
