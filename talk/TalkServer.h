// TalkServer.h: the talk server's records, tables and the operations its threads share.
//
// Threads: the main thread owns the windows; ObjectThread runs the start-up work; the two accept
// threads only append records to their tables; NetworkLoop does everything else: it alone reads
// and writes connection sockets after accept, changes record fields and queues, and removes
// records, so it may release a table's lock while it works on a record it has found.
// Locks: clientsSem guards ClientTable, serversSem guards LinkTable and the uplink's record; they
// are never held together. clang checks both through the annotations below.
#ifndef TALKSERVER_H
#define TALKSERVER_H

#include "TalkPeople.h"
#include "TalkQueue.h"
#include "TalkWire.h"

#include "Mutex.h"
#include "Worker.h"
#include "vlannotations.h"
#include "vlos2.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

constexpr int32_t KEEPALIVE_PASSES = 60;
constexpr int32_t IDLE_LIMIT_PASSES = 720;
constexpr ULONG TALK_SEND_BUDGET_MS = 5000;
constexpr ULONG TALK_RECEIVE_BUDGET_MS = 5000;

// How the network loop is paced. The server always runs with these values; a test may shorten
// the pass limits to watch a time-out happen in seconds.
struct TalkPacing {
    ULONG pauseMs = 50;
    ULONG selectTimeoutMs = 200;
    int32_t keepAlivePasses = KEEPALIVE_PASSES;
    int32_t idleLimitPasses = IDLE_LIMIT_PASSES;
};

enum class ConnectionKind { Client, Link };

// What client and link connections share: the socket, the packet on its way in, the packet on the
// wire and the packets queued behind it.
struct Connection {
    ConnectionKind kind = ConnectionKind::Client;
    int socket = -1;
    TalkPacketReader inbound;
    int64_t inboundSinceMs = 0;   // when the first byte of the incomplete packet arrived
    WirePacket wire;
    OutboundQueue queue;
    std::deque<ReportFeed> feeds;   // in the order of their entries in the queue
    bool feeding = false;           // the first feed's entry has reached the front: its reports are next
    int64_t outboundSinceMs = 0;    // when queued data last moved (or was queued onto nothing)
    bool failed = false;            // its queue overflowed or its data stuck: dropped at once
    bool directSent = false;        // a direct packet is on the wire: the connection is closing
    // Past TALK_QUEUE_HIGH_WATER, and whether it holds the others' reading back (TalkQueue.h).
    bool pastHighWater = false;
    bool holding = false;
    int64_t keptUpAtMs = 0;   // when it went past the mark or last took TALK_KEEP_UP_BYTES more
    size_t takenSinceKeptUp = 0;
    bool hasPending() const { return !wire.empty() || queue.count() > 0 || feeding; }
    // Queued bytes and the part of the packet on the wire that the socket has not taken; feeds
    // not counted.
    size_t waitingBytes() const { return queue.queuedBytes() + wire.size - wire.sent; }
};

struct ClientRecord {
    Connection connection;
    char name[TALK_NAME_SIZE] {};
    char text1[TALK_TEXT1_SIZE] {};
    char text2[TALK_TEXT2_SIZE] {};
    char address[TALK_ADDRESS_SIZE] {};
    uint8_t attr2 = 0;
    uint8_t attr1 = 0;
    uint8_t state1 = 0;
    int32_t idlePasses = 0;
    int32_t keepAlivePasses = 0;
    bool loggedIn = false;
    uint8_t state2 = 0;
    char text3[TALK_TEXT3_SIZE] {};
    bool acceptsPrivate = false;
};

// A server link: its people are everyone the far side has reported present.
struct LinkRecord {
    Connection connection;
    char address[TALK_ADDRESS_SIZE] {};
    std::shared_ptr<PeopleList> people = std::make_shared<PeopleList>();   // shared with its feeds
    int32_t keepAlivePasses = 0;
    int32_t idlePasses = 0;
};

// A table of records in order of arrival, with the socket of each for finding the record a ready
// socket belongs to without a walk.
template <typename Record> class RecordTable {
public:
    size_t count() const { return m_records.size(); }
    Record* at(size_t index) const { return m_records[index]; }
    Record* find(int socket) const
    {
        const auto it = m_bySocket.find(socket);
        return it == m_bySocket.end() ? nullptr : it->second;
    }
    void append(Record* record)
    {
        m_records.push_back(record);
        m_bySocket[record->connection.socket] = record;
    }
    // False when the record is not in the table. Later records keep their order.
    bool remove(Record* record)
    {
        const auto it = std::find(m_records.begin(), m_records.end(), record);
        if (it == m_records.end())
            return false;
        m_records.erase(it);
        m_bySocket.erase(record->connection.socket);
        return true;
    }
    const std::vector<Record*>& records() const { return m_records; }

private:
    std::vector<Record*> m_records;
    std::unordered_map<int, Record*> m_bySocket;
};

// The server-wide state: one instance per process.
struct TalkServer {
    Mutex clientsSem;
    Mutex serversSem;
    RecordTable<ClientRecord> clients GUARDED_BY(clientsSem);   // ClientTable
    RecordTable<LinkRecord> links GUARDED_BY(serversSem);       // LinkTable
    int clientListener = -1;
    int linkListener = -1;
    std::atomic<uint8_t> acceptEnabled = 0;
    std::atomic<uint8_t> startHidden = 0;
    std::atomic<uint8_t> closing = 0;
    char uplinkHost[44] {};
    std::atomic<uint8_t> uplinkConfigured = 0;                 // connect attempts are wanted
    std::atomic<uint8_t> uplinkConnecting = 0;                 // an UplinkConnectThread is on its way
    std::atomic<uint8_t> uplinkConnected = 0;                  // the uplink's link is (being) registered
    LinkRecord* uplinkLink GUARDED_BY(serversSem) = nullptr;   // the uplink's record
    // The notice lines, each with its terminating zero; published once when the file has been
    // read, so a login served meanwhile sees either none or all of them.
    std::atomic<const std::vector<std::vector<char>>*> noticeLines = nullptr;
    WORKER clientAcceptWorker {};
    WORKER linkAcceptWorker {};
    WORKER networkWorker {};
    WORKER uplinkWorker {};   // the uplink connect thread of the moment; NetworkLoop starts it
    std::atomic<HWND> mainWindow = NULLHANDLE;
    TalkPacing pacing;
    int failedConnections = 0;    // marked failed, not yet dropped; NetworkLoop only
    int holdingConnections = 0;   // holding the others' reading back; NetworkLoop only
    // The doorbell: a datagram socket NetworkLoop waits on beside its connections, and the
    // socket the accept threads ring it from. Both are set before those threads start.
    int wakeReceiver = -1;
    int wakeSender = -1;
};

extern TalkServer talkServer;

// Milliseconds of a clock that only moves forward; for budgets counted across passes.
int64_t TalkNowMs();

// The program: command line, windows (or none), start-up, message loop and ordered shutdown.
// The process's exit value.
int TalkMain(int argc, char** argv);

// Start-up and shutdown steps, in the order the program takes them.
void TalkReadCommandLine(int argc, char** argv);
void TalkCreateSemaphores();
// Opens both listeners and starts the accept threads and NetworkLoop; false after the reason
// was logged (nothing is then ever accepted).
bool TalkStartNetwork();
void TalkReadNotice();
// Stops the accept threads, then NetworkLoop (which says goodbye to every peer), and releases
// the semaphores and listeners.
void TalkStopThreads();

// Appends one line to the status log: standard output at once, the window's log when there is one.
// printf-style; any thread; a null format writes nothing.
void LogStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The lines most table lock failures are reported with.
constexpr const char* CLIENTS_LOCK_FAILURE = "Error getting clients semaphore.";
constexpr const char* SERVERS_LOCK_FAILURE = "Error getting servers semaphore.";

// Holds a table's lock for a scope, or, when it cannot be taken, writes the failure line (none
// when it is null) and holds nothing: held() tells which, and a caller that finds it false leaves
// the table alone. clang is told the lock is held either way, so every guarded field read in the
// scope is checked against the right lock.
class SCOPED_CAPABILITY TableLock {
public:
    explicit TableLock(Mutex& sem, const char* failure = nullptr) ACQUIRE(sem) NO_THREAD_SAFETY_ANALYSIS
        : m_sem(sem),
          m_held(sem.request(SEM_INDEFINITE_WAIT))
    {
        if (!m_held && failure)
            LogStatus("%s", failure);
    }
    ~TableLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_held)
            m_sem.release();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    bool held() const { return m_held; }

private:
    Mutex& m_sem;
    bool m_held;
};

// Appends one packet to a connection's queue; the queue takes the body (malloc'd, may be null for
// length 0) in every case. A queue that cannot grow is emptied and reported; one that would pass
// TALK_QUEUE_LIMIT marks its connection failed, and NetworkLoop drops it like a failed write.
// NetworkLoop only (TalkQueue.cpp holds the whole family).
void QueuePacket(Connection& connection, uint8_t type, uint32_t length, uint8_t* body);
// Queues a copy of payload, the caller keeping its bytes; false, after writing failure (none when
// null), when there was no memory for the copy and nothing was queued.
bool QueuePacketCopy(
    Connection& connection, uint8_t type, std::span<const uint8_t> payload, const char* failure);
// Queues the reports of a people list as a feed (TalkQueue.h): type TP_LOGIN_REPORT for every
// person's record, TP_LOGOUT_REPORT for every name. Nothing for a list without people.
void QueueReportFeed(Connection& connection, std::shared_ptr<const PeopleList> people, uint8_t type);
// Builds the next packets to write from the front of the queue and its feeds: whole packets, as
// many as fit in batch bytes (at least one). False when there was no memory for them; the wire
// stays empty also when the feeds at the front had nobody left in them.
bool TalkFillWire(Connection& connection, size_t batch);

// Whether a connection holds the others' reading back, brought up to date after its queue grew
// or shrank or time passed; and whether a connection may be read now (only a holder itself may
// be read while it is the only one).
void TalkUpdateHold(Connection& connection, int64_t now);
bool TalkMayRead(const Connection& connection);

// Writes a header-only packet at once, after the rest of any packet already half on the wire. What
// the socket cannot take now goes out while the connection closes (RemoveClient, RemoveLink).
void TalkSendDirect(Connection& connection, uint8_t type);

// Marks a connection failed: its queue is freed, nothing more is queued to it, and NetworkLoop
// drops it like a failed write as soon as the walk in progress is over.
void TalkMarkFailed(Connection& connection);

// Hands a removed connection's socket to NetworkLoop for closing at the end of the pass, after any
// packet begun on it (and a direct packet) has gone out or the send budget has passed.
void TalkRetireConnection(Connection& connection);

// Opens the doorbell by which an accept thread ends NetworkLoop's wait when it has added a
// connection; false when it cannot be made (new connections then wait for the loop's time-out).
bool TalkOpenDoorbell();
// Rings it; any thread.
void TalkRingDoorbell();

// Sends what retired sockets still owe and closes those that are done; NetworkLoop calls it at the
// end of every pass.
void TalkServeRetiredSockets();

// Takes a client out of ClientTable and destroys it. NetworkLoop only.
void RemoveClient(ClientRecord* client);
void RemoveLink(LinkRecord* link);

// The network loop's thread body; its argument is talkServer.networkWorker.
void NetworkLoop(void* worker);

// Client packets, once read in full. NetworkLoop only.
void TalkDispatchClient(ClientRecord* client, const TalkPacket& packet);
void TalkDispatchLink(LinkRecord* link, const TalkPacket& packet);

// Routing of what clients cause. NetworkLoop only; callers keep their payloads.
enum class Presence { Joined, Left };
enum class Recipients { Everyone, LoggedInOnly };
// Queue a copy of payload to every client or every link but one (none when except is null); a
// copy that cannot be made is reported with failure and skipped. False when the table could not
// be locked (that has been reported and nothing was queued).
bool TalkRouteToClients(const ClientRecord* except, uint8_t type, std::span<const uint8_t> payload,
    const char* failure, Recipients recipients = Recipients::Everyone);
bool TalkRouteToLinks(
    const LinkRecord* except, uint8_t type, std::span<const uint8_t> payload, const char* failure);
void AnnouncePerson(ClientRecord* client, Presence presence);
void SendPeopleToClient(ClientRecord* client);
void SendNotice(ClientRecord* client);
void BroadcastUpdate(ClientRecord* client);
void BroadcastChat(ClientRecord* sender, std::span<const uint8_t> payload);
void RoutePrivate(std::span<const uint8_t> payload);
bool NameInUse(const char* name, const char* address);
void DropStaleClient(ClientRecord* client, const char* name, const char* address);
void SendShutdownToAll();
// Routing of what links cause: reports, chat and private messages that arrive on a link go to
// this server's clients and on to the other links, never back to the link they came from.
void SendPeopleToLink(LinkRecord* link);
void ReportLinkLoss(LinkRecord* link);
void ForwardLogin(LinkRecord* source, std::span<const uint8_t> record);
void ForwardLogout(LinkRecord* source, std::span<const uint8_t> report);
void ForwardUpdate(LinkRecord* source, std::span<const uint8_t> report);
void ForwardChat(LinkRecord* source, std::span<const uint8_t> payload);
void ForwardPrivate(LinkRecord* source, std::span<const uint8_t> payload);

// The uplink: NetworkLoop starts a connect attempt on every pass that finds none running, none
// connected and one wanted; false when the thread could not be started (attempts then end for
// good and the link half of the pass is skipped).
bool TalkStartUplinkAttempt();
// NetworkLoop, when it stops: asks an attempt in progress to give up and waits until it has ended.
void TalkStopUplinkAttempt();
// The thread body of one attempt; its argument is talkServer.uplinkWorker.
void UplinkConnectThread(void* worker);

// The person record a local client is reported by.
PersonRecord TalkPersonOf(const ClientRecord& client);

#endif
