// TalkNetwork.cpp: NetworkLoop, the one thread that serves every connection. Each pass: the pause
// after an idle pass, keep-alives and time-outs, then the client select with its read, write and
// exception phases, then the link half. Sockets are read and written without ever blocking: a
// packet comes in a piece at a time and goes out a piece at a time, so one slow or hostile peer
// costs only itself.
#include "TalkServer.h"
#include "TalkWindow.h"

#include "NetSocket.h"
#include "vlsock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A removed connection's socket: closed at the end of the pass (so its number cannot come back
// from accept while this pass's select results still name it), or once its last bytes are out.
struct RetiredSocket {
    int socket;
    uint8_t* bytes;   // the rest of a packet and any direct packet after it; malloc'd
    size_t size;
    size_t sent;
    int64_t deadlineMs;
};

std::vector<RetiredSocket> retiredSockets;   // NetworkLoop only

// The socket array handed to os2_select: read entries, then write entries, then exception entries.
class SelectArray {
public:
    bool reserve(size_t entries)
    {
        if (entries <= m_capacity)
            return true;
        int* grown = new (std::nothrow) int[entries];
        if (!grown)
            return false;
        delete[] m_entries;
        m_entries = grown;
        m_capacity = entries;
        return true;
    }
    ~SelectArray() { delete[] m_entries; }
    int* data() { return m_entries; }
    int& operator[](size_t index) { return m_entries[index]; }

private:
    int* m_entries = nullptr;
    size_t m_capacity = 0;
};

// One table as the loop serves either alike: the table, the lock that guards it and the line a
// failed lock is reported with.
template <typename Record> struct ServedTable {
    Mutex& sem;
    RecordTable<Record>* table PT_GUARDED_BY(sem);
    const char* lockFailure;
};

const ServedTable<ClientRecord> clientTable { talkServer.clientsSem, &talkServer.clients,
    CLIENTS_LOCK_FAILURE };
const ServedTable<LinkRecord> linkTable { talkServer.serversSem, &talkServer.links, SERVERS_LOCK_FAILURE };

// The first record, in table order, that match accepts; null when there is none. False when the
// table could not be locked (that has been reported).
template <typename Record, typename Match>
bool findFirst(const ServedTable<Record>& served, Match match, Record*& found)
{
    found = nullptr;
    TableLock lock(served.sem, served.lockFailure);
    if (!lock.held())
        return false;
    for (Record* record : served.table->records()) {
        if (match(*record)) {
            found = record;
            break;
        }
    }
    return true;
}

// The sockets of one table for a select: all of them, those that may be read now (TalkMayRead;
// listed apart only while some connection holds the others back) and those with something to
// write.
struct TableSockets {
    std::vector<int> all;
    bool heldBack = false;
    std::vector<int> readable;
    std::vector<int> pending;
    const std::vector<int>& forReading() const { return heldBack ? readable : all; }
};

enum class Report { Silent, Logged };

// False when the table could not be locked; that is reported only where the pass depends on it.
template <typename Record>
bool collectSockets(const ServedTable<Record>& served, TableSockets& out, Report report = Report::Silent)
{
    out.all.clear();
    out.readable.clear();
    out.pending.clear();
    TableLock lock(served.sem, report == Report::Logged ? served.lockFailure : nullptr);
    if (!lock.held())
        return false;
    out.heldBack = talkServer.holdingConnections > 0;
    for (const Record* record : served.table->records()) {
        out.all.push_back(record->connection.socket);
        if (out.heldBack && TalkMayRead(record->connection))
            out.readable.push_back(record->connection.socket);
        if (record->connection.hasPending())
            out.pending.push_back(record->connection.socket);
    }
    return true;
}

// Empties the doorbell the accept threads ring; one pass serves every connection they added.
void drainDoorbell()
{
    uint8_t rings[64];
    while (recv(talkServer.wakeReceiver, rings, sizeof rings, 0) > 0) { }
}

// One select of a pass. The sockets of this half are polled as the pass requires (every socket for
// writing and exceptions, and every one that may be read now for reading: one that is held back
// would only end the wait at once); the other half's sockets are added only so that work there
// ends the wait early (readable, which a broken connection is too, or writable with data queued),
// and their results are left for that half, whose own select sees their exceptions.
struct PassSelect {
    SelectArray array;
    size_t count = 0;       // this half's sockets
    size_t readCount = 0;   // those of them polled for reading
    size_t readBase = 0, writeBase = 0, exceptBase = 0;
    int ready = 0;

    bool run(const TableSockets& own, const TableSockets* others, ULONG timeoutMs)
    {
        count = own.all.size();
        const std::vector<int>& ownReads = own.forReading();
        readCount = ownReads.size();
        const size_t otherReadable = others ? others->forReading().size() : 0;
        const size_t otherPending = others ? others->pending.size() : 0;
        const bool doorbell = talkServer.wakeReceiver != -1;
        const size_t reads = readCount + otherReadable + (doorbell ? 1 : 0);
        const size_t writes = count + otherPending;
        const size_t excepts = count;
        if (!array.reserve(reads + writes + excepts + 1)) {
            LogStatus("Error allocating memory to hold socket array.");
            ready = 0;
            return false;
        }
        readBase = 0;
        writeBase = reads;
        exceptBase = reads + writes;
        for (size_t i = 0; i < readCount; ++i)
            array[readBase + i] = ownReads[i];
        for (size_t i = 0; i < count; ++i) {
            array[writeBase + i] = own.all[i];
            array[exceptBase + i] = own.all[i];
        }
        for (size_t i = 0; i < otherReadable; ++i)
            array[readBase + readCount + i] = others->forReading()[i];
        for (size_t i = 0; i < otherPending; ++i)
            array[writeBase + count + i] = others->pending[i];
        if (doorbell)
            array[readBase + reads - 1] = talkServer.wakeReceiver;
        ready = os2_select(array.data(), static_cast<int>(reads), static_cast<int>(writes),
            static_cast<int>(excepts), static_cast<long>(timeoutMs));
        if (doorbell && ready > 0 && array[readBase + reads - 1] != -1)
            drainDoorbell();
        return true;
    }
    int readEntry(size_t i) { return array[readBase + i]; }
    int writeEntry(size_t i) { return array[writeBase + i]; }
    int exceptEntry(size_t i) { return array[exceptBase + i]; }
};

// What the loop keeps from pass to pass, so that a busy loop does not allocate it anew each time.
struct HalfScratch {
    std::vector<ClientRecord*> clientWriters;
    std::vector<LinkRecord*> linkWriters;
    TableSockets clients, links;
    PassSelect select;
};

// Waits up to timeoutMs, or until any connection has work.
void waitForWork(ULONG timeoutMs, HalfScratch& scratch)
{
    TableSockets& clients = scratch.clients;
    TableSockets& links = scratch.links;
    collectSockets(clientTable, clients);
    collectSockets(linkTable, links);
    clients.all.insert(clients.all.end(), links.all.begin(), links.all.end());
    clients.readable.insert(clients.readable.end(), links.readable.begin(), links.readable.end());
    clients.pending.insert(clients.pending.end(), links.pending.begin(), links.pending.end());
    // Everything as wake-ups: readable, or writable with data queued.
    const TableSockets none;
    scratch.select.run(none, &clients, timeoutMs);
}

enum class ReadOutcome { Nothing, Packet, Broken };

// Takes what the socket has of the current packet, never a byte of the next one.
ReadOutcome readPacket(Connection& connection, TalkPacket& packet)
{
    for (;;) {
        const std::span<uint8_t> wanted = connection.inbound.wanted();
        const bool started = connection.inbound.started();
        const int received = recv(connection.socket, wanted.data(), static_cast<int>(wanted.size()), 0);
        if (received == 0)
            return ReadOutcome::Broken;
        if (received < 0)
            return sock_errno() == SOCEWOULDBLOCK ? ReadOutcome::Nothing : ReadOutcome::Broken;
        if (!started)
            connection.inboundSinceMs = TalkNowMs();
        switch (connection.inbound.received(static_cast<size_t>(received))) {
        case TalkReadOutcome::Complete: packet = connection.inbound.take(); return ReadOutcome::Packet;
        case TalkReadOutcome::TooLong:
        case TalkReadOutcome::NoMemory: return ReadOutcome::Broken;
        case TalkReadOutcome::Partial:
            if (static_cast<size_t>(received) < wanted.size())
                return ReadOutcome::Nothing;
            break;
        }
    }
}

enum class WriteOutcome { Nothing, Progress, Written, Failed };

// Queued packets that go out together when a socket can take data: whole packets, oldest first,
// as many as fit in this many bytes (at least one), so a busy connection is not held to one
// packet per pass while the others wait for the pass to come round.
constexpr size_t TALK_WRITE_BATCH = 64 * 1024;

// Moves the oldest queued packets towards the peer: as much as the socket takes now. A packet
// counts as written only when its last byte is out; until then nothing else is sent.
WriteOutcome writeOldest(Connection& connection)
{
    WirePacket& wire = connection.wire;
    if (wire.empty()) {
        if (!TalkFillWire(connection, TALK_WRITE_BATCH)) {
            LogStatus("Error allocating memory for outbound packet.");
            return WriteOutcome::Nothing;
        }
        if (wire.empty())
            return WriteOutcome::Nothing;
    }
    const int sent
        = send(connection.socket, wire.bytes + wire.sent, static_cast<int>(wire.size - wire.sent), 0);
    if (sent < 0)
        return sock_errno() == SOCEWOULDBLOCK ? WriteOutcome::Nothing : WriteOutcome::Failed;
    wire.sent += static_cast<size_t>(sent);
    const int64_t now = TalkNowMs();
    connection.outboundSinceMs = now;
    connection.takenSinceKeptUp += static_cast<size_t>(sent);
    if (connection.takenSinceKeptUp >= TALK_KEEP_UP_BYTES) {
        connection.takenSinceKeptUp = 0;
        connection.keptUpAtMs = now;
    }
    TalkUpdateHold(connection, now);
    if (wire.sent < wire.size)
        return WriteOutcome::Progress;
    wire.release();
    return WriteOutcome::Written;
}

// A client whose read, write or socket failed leaves and is removed.
void dropClient(ClientRecord* client)
{
    AnnouncePerson(client, Presence::Left);
    RemoveClient(client);
}

void dropLink(LinkRecord* link)
{
    ReportLinkLoss(link);
    RemoveLink(link);
}

// Connections marked failed while packets were queued (queue bound) or at a deadline.
void dropFailedConnections()
{
    const auto failed = [](const auto& record) { return record.connection.failed; };
    while (talkServer.failedConnections > 0) {
        ClientRecord* client = nullptr;
        if (!findFirst(clientTable, failed, client))
            return;
        if (client) {
            dropClient(client);
            continue;
        }
        LinkRecord* link = nullptr;
        if (!findFirst(linkTable, failed, link))
            return;
        if (!link) {
            talkServer.failedConnections = 0;   // every marked connection has gone another way
            return;
        }
        dropLink(link);
    }
}

// A packet that has not arrived in full, or queued data the peer has not taken, within the
// budget fails the connection like a failed read or write.
void checkDeadlines(Connection& connection, int64_t now)
{
    if (connection.failed)
        return;
    const bool inboundLate
        = connection.inbound.started() && now - connection.inboundSinceMs >= TALK_RECEIVE_BUDGET_MS;
    const bool outboundStuck
        = connection.hasPending() && now - connection.outboundSinceMs >= TALK_SEND_BUDGET_MS;
    if (inboundLate || outboundStuck)
        TalkMarkFailed(connection);
}

// A pass counts toward keep-alive and idle counters only when an idle pass's length has gone by
// since the last pass that counted, so the counters keep an idle server's cadence under any load.
class PassCounter {
public:
    explicit PassCounter(int64_t now)
        : m_lastCountedMs(now)
    {
    }
    bool counts(int64_t now, size_t clientCount, size_t linkCount)
    {
        const TalkPacing& pacing = talkServer.pacing;
        int64_t idlePassMs = pacing.pauseMs;
        if (clientCount == 0)
            idlePassMs += pacing.selectTimeoutMs;
        if (linkCount == 0)
            idlePassMs += pacing.selectTimeoutMs;
        if (now - m_lastCountedMs < idlePassMs)
            return false;
        m_lastCountedMs = now;
        return true;
    }

private:
    int64_t m_lastCountedMs;
};

// The number shown as Network: client connections plus the people known through every link.
long shownNetworkCount = -1;

void postNetworkCount(size_t& clientCount, size_t& linkCount)
{
    long count = 0;
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            clientCount = talkServer.clients.count();
            count += static_cast<long>(clientCount);
        }
    }
    {
        TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
        if (lock.held()) {
            linkCount = talkServer.links.count();
            for (const LinkRecord* link : talkServer.links.records())
                count += static_cast<long>(link->people->count());
        }
    }
    // Posted when it changes: a busy loop runs thousands of passes a second.
    if (count != shownNetworkCount && TalkPostNetworkCount(count))
        shownNetworkCount = count;
}

// Every connection of the table has its deadlines checked; on a pass that counts, its idle and
// keep-alive counters move on, and a keep-alive is queued when one is due.
template <typename Record> void countPass(const ServedTable<Record>& served, bool counted, int64_t now)
{
    TableLock lock(served.sem, served.lockFailure);
    if (!lock.held())
        return;
    for (Record* record : served.table->records()) {
        checkDeadlines(record->connection, now);
        TalkUpdateHold(record->connection, now);
        if (!counted)
            continue;
        ++record->idlePasses;
        if (++record->keepAlivePasses >= talkServer.pacing.keepAlivePasses) {
            record->keepAlivePasses = 0;
            QueuePacket(record->connection, TP_KEEPALIVE, 0, nullptr);
        }
    }
}

// The first connection of the table that has been idle for the limit is dropped, after its line
// (none when null): at most one a pass.
template <typename Record, typename Drop>
void timeOutOne(const ServedTable<Record>& served, const char* line, Drop drop)
{
    const auto idle
        = [](const Record& record) { return record.idlePasses >= talkServer.pacing.idleLimitPasses; };
    Record* found = nullptr;
    if (!findFirst(served, idle, found) || !found)
        return;
    if (line)
        LogStatus("%s", line);
    drop(found);
}

// The record of a ready socket; null when it has gone (or the table could not be locked).
template <typename Record> Record* findBySocket(const ServedTable<Record>& served, int socket)
{
    TableLock lock(served.sem, served.lockFailure);
    if (!lock.held())
        return nullptr;
    return served.table->find(socket);
}

// The read, write and exception phases of one half; a ready socket whose record has gone is skipped.
template <typename Record, typename Dispatch, typename Drop>
void servePhases(PassSelect& select, const ServedTable<Record>& served, std::vector<Record*>& writers,
    bool& activity, Dispatch dispatch, Drop drop)
{
    for (size_t i = 0; i < select.readCount; ++i) {
        const int socket = select.readEntry(i);
        if (socket == -1)
            continue;
        activity = true;
        Record* record = findBySocket(served, socket);
        if (!record || !TalkMayRead(record->connection))
            continue;
        TalkPacket packet;
        switch (readPacket(record->connection, packet)) {
        case ReadOutcome::Nothing: break;
        case ReadOutcome::Broken: drop(record); break;
        case ReadOutcome::Packet: dispatch(record, packet); break;
        }
        dropFailedConnections();
    }
    // Every connected socket that can take data shows writable: they are looked up under one
    // lock, and only those with something to send are kept. Writing removes no other record.
    writers.clear();
    {
        TableLock lock(served.sem, served.lockFailure);
        if (lock.held()) {
            for (size_t i = 0; i < select.count; ++i) {
                const int socket = select.writeEntry(i);
                Record* record = socket == -1 ? nullptr : served.table->find(socket);
                if (record && record->connection.hasPending())
                    writers.push_back(record);
            }
        }
    }
    for (Record* record : writers) {
        switch (writeOldest(record->connection)) {
        case WriteOutcome::Nothing: break;
        case WriteOutcome::Progress:
        case WriteOutcome::Written: activity = true; break;
        case WriteOutcome::Failed: drop(record); break;
        }
    }
    for (size_t i = 0; i < select.count; ++i) {
        const int socket = select.exceptEntry(i);
        if (socket == -1)
            continue;
        activity = true;
        Record* record = findBySocket(served, socket);
        if (record)
            drop(record);
    }
    dropFailedConnections();
}

void clientHalf(bool& activity, HalfScratch& scratch)
{
    TableSockets& clients = scratch.clients;
    TableSockets& links = scratch.links;
    if (!collectSockets(clientTable, clients, Report::Logged))
        return;
    collectSockets(linkTable, links);
    PassSelect& select = scratch.select;
    if (!select.run(clients, &links, talkServer.pacing.selectTimeoutMs) || select.ready <= 0)
        return;
    servePhases(select, clientTable, scratch.clientWriters, activity, TalkDispatchClient, dropClient);
}

// With no links the link select is only a wait. When nothing has happened in the pass, the next
// pass begins with its pause, so that pause is waited here at once, in the same select: one wait
// over every socket instead of two, the same time in all.
void linkHalf(bool& activity, bool counted, int64_t now, bool& pausedAhead, HalfScratch& scratch)
{
    if (!TalkStartUplinkAttempt())
        return;
    countPass(linkTable, counted, now);
    timeOutOne(linkTable, nullptr, dropLink);
    TableSockets& clients = scratch.clients;
    TableSockets& links = scratch.links;
    if (!collectSockets(linkTable, links, Report::Logged))
        return;
    collectSockets(clientTable, clients);
    pausedAhead = links.all.empty() && !activity;
    const ULONG timeoutMs = talkServer.pacing.selectTimeoutMs + (pausedAhead ? talkServer.pacing.pauseMs : 0);
    PassSelect& select = scratch.select;
    if (!select.run(links, &clients, timeoutMs) || select.ready <= 0)
        return;
    servePhases(select, linkTable, scratch.linkWriters, activity, TalkDispatchLink, dropLink);
}

// Removes the table's records, first to last, each outside the lock.
template <typename Record> void removeAll(const ServedTable<Record>& served, void (*remove)(Record*))
{
    for (;;) {
        Record* first = nullptr;
        {
            TableLock lock(served.sem);
            if (lock.held() && served.table->count() > 0)
                first = served.table->at(0);
        }
        if (!first)
            return;
        remove(first);
    }
}

void drainAndClose(int socket)
{
    // Unread input would make the close reset the connection and lose what was just sent to it.
    uint8_t discard[4096];
    for (int round = 0; round < 16 && recv(socket, discard, sizeof discard, 0) > 0; ++round) { }
    soclose(socket);
}

// Sends what the retired sockets still owe and closes those that are done or out of time.
void serveRetiredSockets(int64_t now)
{
    size_t kept = 0;
    for (RetiredSocket& retired : retiredSockets) {
        while (retired.sent < retired.size) {
            const int sent = send(retired.socket, retired.bytes + retired.sent,
                static_cast<int>(retired.size - retired.sent), 0);
            if (sent <= 0)
                break;
            retired.sent += static_cast<size_t>(sent);
        }
        const bool done = retired.sent >= retired.size || now >= retired.deadlineMs
            || (retired.sent < retired.size && sock_errno() != SOCEWOULDBLOCK);
        if (done) {
            drainAndClose(retired.socket);
            std::free(retired.bytes);
            continue;
        }
        retiredSockets[kept++] = retired;
    }
    retiredSockets.resize(kept);
}

// At the end of the loop: the sockets that still owe bytes get up to the send budget, together.
void flushRetiredSockets()
{
    const int64_t deadline = TalkNowMs() + TALK_SEND_BUDGET_MS;
    for (;;) {
        serveRetiredSockets(TalkNowMs());
        if (retiredSockets.empty() || TalkNowMs() >= deadline)
            break;
        TableSockets waiting;
        for (const RetiredSocket& retired : retiredSockets)
            waiting.pending.push_back(retired.socket);
        PassSelect wait;
        TableSockets none;
        wait.run(none, &waiting, talkServer.pacing.pauseMs);
    }
    for (const RetiredSocket& retired : retiredSockets) {
        soclose(retired.socket);
        std::free(retired.bytes);
    }
    retiredSockets.clear();
}

}   // namespace

int64_t TalkNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TalkOpenDoorbell()
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const bool open = receiver != -1 && sender != -1
        && bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) == 0
        && connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && NetSetBlocking(receiver, FALSE) == 0 && NetSetBlocking(sender, FALSE) == 0;
    if (!open) {
        for (int unused : { receiver, sender }) {
            if (unused != -1)
                soclose(unused);
        }
        return false;
    }
    talkServer.wakeReceiver = receiver;
    talkServer.wakeSender = sender;
    return true;
}

void TalkRingDoorbell()
{
    if (talkServer.wakeSender != -1) {
        const uint8_t ring = 1;
        send(talkServer.wakeSender, &ring, 1, 0);   // a full doorbell has rung already
    }
}

void TalkServeRetiredSockets() { serveRetiredSockets(TalkNowMs()); }

void TalkMarkFailed(Connection& connection)
{
    if (connection.failed)
        return;
    connection.failed = true;
    connection.queue.clear();
    connection.feeds.clear();
    connection.feeding = false;
    TalkUpdateHold(connection, TalkNowMs());
    ++talkServer.failedConnections;
}

void TalkSendDirect(Connection& connection, uint8_t type)
{
    WirePacket& wire = connection.wire;
    // The rest of what is already on its way goes first (whole packets); the queue is overtaken.
    const size_t rest = wire.sent > 0 ? wire.size - wire.sent : 0;
    auto* bytes = static_cast<uint8_t*>(std::malloc(rest + TALK_HEADER_SIZE));
    if (!bytes)
        return;
    if (rest > 0)
        std::memcpy(bytes, wire.bytes + wire.sent, rest);
    WireEncodeHeader({ type, 0, 0 }, std::span<uint8_t, TALK_HEADER_SIZE>(bytes + rest, TALK_HEADER_SIZE));
    wire.release();
    wire.bytes = bytes;
    wire.size = rest + TALK_HEADER_SIZE;
    const int sent = send(connection.socket, wire.bytes, static_cast<int>(wire.size), 0);
    if (sent > 0)
        wire.sent = static_cast<size_t>(sent);
    connection.directSent = true;
}

void TalkRetireConnection(Connection& connection)
{
    if (connection.failed)
        --talkServer.failedConnections;
    if (connection.holding) {
        connection.holding = false;
        --talkServer.holdingConnections;
    }
    WirePacket& wire = connection.wire;
    // A packet begun (or a direct one) is finished while the socket closes; a peer never sees a
    // packet cut short for as long as it reads.
    const bool owes = wire.sent < wire.size && (wire.sent > 0 || connection.directSent);
    RetiredSocket retired { connection.socket, nullptr, 0, 0, TalkNowMs() + TALK_SEND_BUDGET_MS };
    if (owes && !connection.failed) {
        retired.bytes = wire.bytes;
        retired.size = wire.size;
        retired.sent = wire.sent;
        wire.bytes = nullptr;
    }
    wire.release();
    retiredSockets.push_back(retired);
    connection.socket = -1;
}

void NetworkLoop(void* argument)
{
    WORKER* worker = static_cast<WORKER*>(argument);
    WorkerBegin(worker);
    bool activity = false;
    bool pausedAhead = false;
    PassCounter passes(TalkNowMs());
    HalfScratch scratch;
    while (!WorkerStopRequested(worker)) {
        if (!activity && !pausedAhead)
            waitForWork(talkServer.pacing.pauseMs, scratch);
        activity = false;
        pausedAhead = false;
        size_t clientCount = 0;
        size_t linkCount = 0;
        postNetworkCount(clientCount, linkCount);
        const int64_t now = TalkNowMs();
        const bool counted = passes.counts(now, clientCount, linkCount);
        countPass(clientTable, counted, now);
        dropFailedConnections();
        timeOutOne(clientTable, "Client timed out.", dropClient);
        clientHalf(activity, scratch);
        linkHalf(activity, counted, now, pausedAhead, scratch);
        TalkServeRetiredSockets();
    }
    TalkStopUplinkAttempt();   // an attempt that gets through is served the goodbye as well
    SendShutdownToAll();
    removeAll(clientTable, RemoveClient);
    removeAll(linkTable, RemoveLink);
    flushRetiredSockets();
    WorkerEnd(worker);
}
