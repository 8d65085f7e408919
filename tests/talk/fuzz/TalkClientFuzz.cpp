// A libFuzzer target for what a client's bytes reach: the packet reader and the client
// dispatcher with the routing behind it, on a server of three clients that never touches the
// network loop. Input: chunks of [client 0-2][count][count bytes], fed to that client's reader.
#include "TalkServer.h"

#include "vlsock.h"

#include <cstdio>
#include <cstring>

namespace {

// Replays one fuzz input against three client records in the shared talkServer. Each chunk goes
// through its client's packet reader, and a completed packet goes on to TalkDispatchClient.
// Between chunks the loop keeps sockets rather than pointers, because a record may be removed
// while a packet is handled. The tables outlive a run, so the remaining clients are removed before
// it returns.
constexpr int CLIENTS = 3;

ClientRecord* fuzzClient(int index)
{
    auto* client = new ClientRecord;
    client->connection.socket = socket(AF_INET, SOCK_STREAM, 0);   // never connected: sends fail
    std::snprintf(client->address, sizeof client->address, "127.0.0.%d", 1 + index % 2);
    TableLock lock(talkServer.clientsSem);
    talkServer.clients.append(client);
    return client;
}

ClientRecord* findClient(int socket)
{
    TableLock lock(talkServer.clientsSem);
    return talkServer.clients.find(socket);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        TalkCreateSemaphores();
        // Static because noticeLines keeps only the address of it.
        static const std::vector<std::vector<char>> notice = { { 'h', 'i', 0 } };
        talkServer.noticeLines.store(&notice);
        return true;
    }();
    (void)ready;
    int sockets[CLIENTS];
    for (int i = 0; i < CLIENTS; ++i)
        sockets[i] = fuzzClient(i)->connection.socket;
    size_t position = 0;
    while (position + 2 <= size) {
        const int index = data[position] % CLIENTS;
        size_t count = data[position + 1];
        position += 2;
        // A count past the end is cut: the input 04 05 61 62 picks client 1 and feeds it two
        // bytes, not five.
        count = std::min(count, size - position);
        ClientRecord* client = findClient(sockets[index]);
        if (!client)
            client = fuzzClient(index);
        sockets[index] = client->connection.socket;
        while (count > 0 && client) {
            const std::span<uint8_t> wanted = client->connection.inbound.wanted();
            const size_t taken = std::min(count, wanted.size());
            std::memcpy(wanted.data(), data + position, taken);
            position += taken;
            count -= taken;
            switch (client->connection.inbound.received(taken)) {
            case TalkReadOutcome::Partial: break;
            case TalkReadOutcome::TooLong:
            case TalkReadOutcome::NoMemory:
                AnnouncePerson(client, Presence::Left);
                RemoveClient(client);
                client = nullptr;
                break;
            case TalkReadOutcome::Complete: {
                const TalkPacket packet = client->connection.inbound.take();
                TalkDispatchClient(client, packet);
                // Looked up again, since the dispatcher may have removed the client; null ends
                // this chunk.
                client = findClient(sockets[index]);
                break;
            }
            }
        }
        // Skips what a removed client left unread, so that the next chunk starts at its own
        // header.
        position += count;
    }
    for (;;) {
        ClientRecord* first = nullptr;
        {
            TableLock lock(talkServer.clientsSem);
            if (talkServer.clients.count() > 0)
                first = talkServer.clients.at(0);
        }
        if (!first)
            break;
        RemoveClient(first);
    }
    TalkServeRetiredSockets();
    return 0;
}
