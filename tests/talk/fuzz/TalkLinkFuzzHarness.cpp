// TalkLinkFuzzHarness.cpp: two links and a client on sockets that are never connected (every
// send fails at once), the input's chunks fed to the links' readers, and the seeds of the corpus.
#include "TalkLinkFuzzHarness.h"

#include "TalkServer.h"

#include "vlsock.h"

#include <algorithm>
#include <cstring>

namespace {

// Replays chunked input through the packet readers of two links, with one logged-in client as a
// local target, and builds the seed inputs in the same chunk format. A run fills the global
// talkServer tables, looks each link up by socket before use, and empties both tables at the end,
// so that one run does not leave its records to the next. The seeds carry the number of packets
// written into them, which can be compared with the number a run dispatches.
constexpr int LINKS = 2;

LinkRecord* fuzzLink()
{
    auto* link = new LinkRecord;
    link->connection.kind = ConnectionKind::Link;
    link->connection.socket = socket(AF_INET, SOCK_STREAM, 0);
    TableLock lock(talkServer.serversSem);
    talkServer.links.append(link);
    return link;
}

LinkRecord* findLink(int socket)
{
    TableLock lock(talkServer.serversSem);
    return talkServer.links.find(socket);
}

ClientRecord* fuzzClient()
{
    auto* client = new ClientRecord;
    client->connection.socket = socket(AF_INET, SOCK_STREAM, 0);
    TalkSetField(client->name, "Local");
    TalkSetField(client->address, "127.0.0.1");
    client->loggedIn = true;
    client->acceptsPrivate = true;
    TableLock lock(talkServer.clientsSem);
    talkServer.clients.append(client);
    return client;
}

// The lock is released on return, so the caller removes the record without holding it. The
// teardown loops end only because each removal takes the record out of its table.
template <typename Record> Record* firstOf(Mutex& sem, const RecordTable<Record>& table)
{
    TableLock lock(sem);
    return table.count() > 0 ? table.at(0) : nullptr;
}

// A packet as [link][count][bytes] chunks, cut into pieces of at most piece bytes.
void appendPacket(std::vector<uint8_t>& input, size_t& packets, uint8_t link, uint8_t type,
    const std::vector<uint8_t>& payload, size_t piece = 255)
{
    // The header is encoded into the first TALK_HEADER_SIZE bytes and the payload follows it; the
    // length in the header counts the payload alone.
    std::vector<uint8_t> bytes(TALK_HEADER_SIZE);
    WireEncodeHeader(WireHeader { type, 0, static_cast<uint32_t>(payload.size()) },
        std::span<uint8_t, TALK_HEADER_SIZE>(bytes));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The count travels in one byte, so piece must be 1 to 255: zero would never advance, and 256
    // would be written as 0. With piece 100, 250 bytes become chunks of 100, 100 and 50.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t count = std::min(piece, bytes.size() - at);
        input.push_back(link);
        input.push_back(static_cast<uint8_t>(count));
        input.insert(input.end(), bytes.begin() + static_cast<long>(at),
            bytes.begin() + static_cast<long>(at + count));
    }
    // Counts the packet once, however many chunks carry it.
    ++packets;
}

std::vector<uint8_t> personBytes(const std::string& name, uint8_t attr1 = 3)
{
    PersonRecord person {};
    TalkSetField(person.name, name);
    TalkSetField(person.text1, "far");
    TalkSetField(person.address, "10.1.1.1");
    person.attr1 = attr1;
    std::vector<uint8_t> bytes(PERSON_RECORD_SIZE);
    TalkEncodePerson(person, std::span<uint8_t, PERSON_RECORD_SIZE>(bytes));
    return bytes;
}

// Pads with zeros or cuts to exactly size bytes. "x" in 2 bytes is 'x', 0; a name that fills the
// size has no zero after it.
std::vector<uint8_t> nameBytes(const std::string& name, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    std::copy(name.begin(), name.begin() + static_cast<long>(std::min(name.size(), size)), bytes.begin());
    return bytes;
}

}   // namespace

size_t TalkLinkFuzzRun(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        TalkCreateSemaphores();
        return true;
    }();
    (void)ready;
    int sockets[LINKS];
    for (int& socket : sockets)
        socket = fuzzLink()->connection.socket;
    fuzzClient();
    size_t dispatched = 0;
    size_t position = 0;
    while (position + 2 <= size) {
        // Any byte names a link: 0 and 4 pick the first, 3 picks the second.
        const int index = data[position] % LINKS;
        size_t count = data[position + 1];
        position += 2;
        count = std::min(count, size - position);
        LinkRecord* link = findLink(sockets[index]);
        // The link was removed by an earlier chunk. The new record has its own socket, which is
        // stored below for the chunks that follow.
        if (!link)
            link = fuzzLink();
        sockets[index] = link->connection.socket;
        while (count > 0 && link) {
            const std::span<uint8_t> wanted = link->connection.inbound.wanted();
            // Never more than the reader asks for, so one chunk may take several rounds and
            // complete several packets, and one packet may span several chunks.
            const size_t taken = std::min(count, wanted.size());
            std::memcpy(wanted.data(), data + position, taken);
            position += taken;
            count -= taken;
            switch (link->connection.inbound.received(taken)) {
            case TalkReadOutcome::Partial: break;
            case TalkReadOutcome::TooLong:
            case TalkReadOutcome::NoMemory:
                // The loss is reported while the record is still in hand; after RemoveLink the
                // pointer is dropped.
                ReportLinkLoss(link);
                RemoveLink(link);
                link = nullptr;
                break;
            case TalkReadOutcome::Complete: {
                const TalkPacket packet = link->connection.inbound.take();
                TalkDispatchLink(link, packet);
                ++dispatched;
                // The dispatcher may have removed the link, so the old pointer is not used again.
                link = findLink(sockets[index]);
                break;
            }
            }
        }
        // When the link went in the middle of a chunk, count still holds its unread bytes. They
        // are skipped, not given to the replacement.
        position += count;
    }
    while (ClientRecord* client = firstOf(talkServer.clientsSem, talkServer.clients))
        RemoveClient(client);
    while (LinkRecord* link = firstOf(talkServer.serversSem, talkServer.links))
        RemoveLink(link);
    TalkServeRetiredSockets();
    return dispatched;
}

std::vector<TalkLinkFuzzSeed> TalkLinkFuzzSeeds()
{
    std::vector<TalkLinkFuzzSeed> seeds;
    // build appends the packets and counts them in the same call, so a seed's packet number
    // follows from its content.
    const auto seed = [&seeds](const std::string& name, auto build) {
        TalkLinkFuzzSeed made { name, {}, 0 };
        build(made.input, made.packets);
        seeds.push_back(std::move(made));
    };
    seed("hello-and-people", [](std::vector<uint8_t>& in, size_t& n) {
        appendPacket(in, n, 0, TP_HELLO, { 3, 2, 0 });
        // Pieces of 4 bytes make the reader hold a partial packet between chunks.
        appendPacket(in, n, 1, TP_HELLO, { 3, 2, 0 }, 4);
        appendPacket(in, n, 0, TP_LOGIN_REPORT, personBytes("ann", 12));
        appendPacket(in, n, 0, TP_LOGIN_REPORT, personBytes("ANN"));
        appendPacket(in, n, 1, TP_LOGIN_REPORT, personBytes("bob"), 7);
        appendPacket(in, n, 0, TP_UPDATE_REPORT, nameBytes("Ann", UPDATE_REPORT_SIZE));
        appendPacket(in, n, 1, TP_LOGOUT_REPORT, nameBytes("nobody", LOGOUT_REPORT_SIZE));
        appendPacket(in, n, 0, TP_LOGOUT_REPORT, nameBytes("ann", LOGOUT_REPORT_SIZE));
        appendPacket(in, n, 1, TP_VERSION_OK, {});
    });
    seed("chat-and-private", [](std::vector<uint8_t>& in, size_t& n) {
        appendPacket(in, n, 1, TP_LOGIN_REPORT, personBytes("far"));
        appendPacket(in, n, 0, TP_CHAT, { 'h', 'i', 0 });
        // The payload is the receiver's name, a zero, then the text. "far" was reported by link 1,
        // so this message from link 0 has to cross.
        appendPacket(in, n, 0, TP_PRIVATE, { 'f', 'a', 'r', 0, 'x' });
        // The client is called "Local"; the lower-case name exercises the comparison of names.
        appendPacket(in, n, 1, TP_PRIVATE, { 'l', 'o', 'c', 'a', 'l', 0, 'y' });
        // No zero byte ends the name here.
        appendPacket(in, n, 0, TP_PRIVATE, { 'u', 'n', 't', 'e', 'r', 'm' });
        appendPacket(in, n, 1, TP_KEEPALIVE, {});
    });
    seed("wrong-sizes-and-types", [](std::vector<uint8_t>& in, size_t& n) {
        appendPacket(in, n, 0, TP_LOGIN_REPORT, std::vector<uint8_t>(PERSON_RECORD_SIZE - 1, 'a'));
        // The right size, but no text field in it has a terminating zero.
        appendPacket(in, n, 0, TP_LOGIN_REPORT, std::vector<uint8_t>(PERSON_RECORD_SIZE, 'b'));
        appendPacket(in, n, 0, TP_LOGOUT_REPORT, nameBytes("x", LOGOUT_REPORT_SIZE + 1));
        appendPacket(in, n, 1, TP_UPDATE_REPORT, nameBytes("x", 2));
        // 300 payload bytes do not fit one chunk, so this packet is split even at the default
        // piece size.
        appendPacket(in, n, 1, 200, std::vector<uint8_t>(300, 0xee));
        appendPacket(in, n, 0, TP_HELLO, { 3, 2 });
        appendPacket(in, n, 0, TP_HELLO, { 3, 0, 0 });
    });
    seed("shutdown-and-refusal", [](std::vector<uint8_t>& in, size_t& n) {
        appendPacket(in, n, 0, TP_LOGIN_REPORT, personBytes("gone"));
        appendPacket(in, n, 0, TP_SHUTDOWN, {});
        appendPacket(in, n, 1, TP_LOGIN_REPORT, personBytes("stays"));
        // Comes after the shutdown on the same index, so it reaches a fresh link if the first one
        // was removed.
        appendPacket(in, n, 0, TP_LOGIN_REPORT, personBytes("gone"));
        appendPacket(in, n, 1, TP_VERSION_BAD, {});
    });
    return seeds;
}
