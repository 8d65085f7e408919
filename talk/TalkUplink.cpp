// TalkUplink.cpp: the uplink's connect attempts. NetworkLoop starts one UplinkConnectThread at a
// time; it resolves the host of the command line, connects to its link port, writes the hello
// and registers the link, or reports why it could not and pauses 5 s before the next pass starts
// the next attempt. What is said on the link afterwards is TalkLink.cpp's.
#include "TalkServer.h"
#include "TalkWindow.h"

#include "NetSocket.h"
#include "vlsock.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

constexpr ULONG UPLINK_THREAD_STACK = 32768;
constexpr ULONG UPLINK_RETRY_PAUSE_MS = 5000;
constexpr ULONG UPLINK_POLL_MS = 100;
constexpr ULONG UPLINK_BUFFER_SIZE = 4096;

// The uplink's address in network order, or 0 when the host cannot be found.
uint32_t uplinkResolve(const char* host)
{
    bool dotted = true;
    for (const char* c = host; *c; ++c)
        dotted = dotted && (std::isdigit(static_cast<unsigned char>(*c)) || *c == '.');
    if (dotted) {
        const uint32_t address = inet_addr(host);
        return address == INADDR_NONE ? 0 : address;
    }
    const hostent* entry = gethostbyname(host);
    if (!entry || !entry->h_addr_list[0])
        return 0;
    uint32_t address;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return address;
}

// Connects without blocking, so that a host that never answers keeps no stop waiting: the attempt
// looks for the answer, and for a stop request, every 100 ms. False after a failed connect.
bool uplinkConnect(WORKER* worker, int socket, uint32_t address)
{
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(SERVER_PORT);
    peer.sin_addr.s_addr = address;
    const auto* name = reinterpret_cast<const sockaddr*>(&peer);
    if (connect(socket, name, sizeof peer) == 0)
        return true;
    if (sock_errno() != SOCEINPROGRESS)
        return false;
    while (!WorkerStopRequested(worker)) {
        int sockets[1] = { socket };
        if (os2_select(sockets, 0, 1, 0, UPLINK_POLL_MS) <= 0)
            continue;
        // Connecting again tells how the first connect ended: done, or its error.
        return connect(socket, name, sizeof peer) == 0 || sock_errno() == SOCEISCONN;
    }
    return false;
}

// Steps of an attempt up to a connected socket with the hello written; -1 after the reason was
// reported.
int uplinkOpen(WORKER* worker)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == -1) {
        LogStatus("Error creating socket to connect to UplinkServer.");
        return -1;
    }
    NetSetReceiveBuffer(socket, UPLINK_BUFFER_SIZE);
    NetSetSendBuffer(socket, UPLINK_BUFFER_SIZE);
    const uint32_t address = uplinkResolve(talkServer.uplinkHost);
    if (address == 0) {
        LogStatus("Error getting address for the uplink server.");
        soclose(socket);
        return -1;
    }
    if (NetSetBlocking(socket, FALSE) != 0) {
        const int error = sock_errno();
        LogStatus("Error trying to set socket accept socket to nonblocking. Error = %s", NetErrorText(error));
        soclose(socket);
        return -1;
    }
    if (!uplinkConnect(worker, socket, address)) {
        LogStatus("Error connecting to uplink server.");
        soclose(socket);
        return -1;
    }
    // Small packets leave at once, as on the links this server accepts.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // The hello goes out before the link is registered: until then no other thread writes here.
    uint8_t header[TALK_HEADER_SIZE];
    WireEncodeHeader({ TP_HELLO, 0, 3 }, header);
    const uint8_t version[3] = { LINK_VERSION.major, LINK_VERSION.minor, LINK_VERSION.revision };
    NetSendTimed(socket, header, sizeof header, TALK_SEND_BUDGET_MS);
    NetSendTimed(socket, version, sizeof version, TALK_SEND_BUDGET_MS);
    return socket;
}

// A connected uplink that cannot be registered is closed; a later pass tries again.
void uplinkAbandon(int socket, const char* reason)
{
    LogStatus("%s", reason);
    soclose(socket);
    talkServer.uplinkConnected = 0;
}

// Enters the connected uplink in LinkTable.
void uplinkRegister(int socket)
{
    // Connected before connecting is cleared: the loop never sees both clear while the link
    // is still on its way into the table.
    talkServer.uplinkConnected = 1;
    talkServer.uplinkConnecting = 0;
    {
        TableLock lock(talkServer.serversSem);
        if (!lock.held())
            return uplinkAbandon(socket, "Error getting server semaphore.");
        auto* link = new (std::nothrow) LinkRecord;
        if (!link)
            return uplinkAbandon(socket, "Error allocating server data.");
        link->connection.kind = ConnectionKind::Link;
        link->connection.socket = socket;
        talkServer.links.append(link);
        talkServer.uplinkLink = link;
    }
    LogStatus("Connected to uplink server.");
    TalkRingDoorbell();   // the loop serves the link from its next pass
    TalkPostStats();
}

}   // namespace

bool TalkStartUplinkAttempt()
{
    // An attempt that has cleared its flag may still be finishing; the next pass looks again.
    if (talkServer.uplinkConnecting || talkServer.uplinkConnected || !talkServer.uplinkConfigured
        || !WorkerIsIdle(&talkServer.uplinkWorker))
        return true;
    talkServer.uplinkConnecting = 1;
    WorkerClear(&talkServer.uplinkWorker);
    if (_beginthread(UplinkConnectThread, nullptr, UPLINK_THREAD_STACK, &talkServer.uplinkWorker) != -1)
        return true;
    LogStatus("Error starting connect to uplink server thread.");
    WorkerEnd(&talkServer.uplinkWorker);
    talkServer.uplinkConfigured = 0;
    talkServer.uplinkConnecting = 0;
    return false;
}

void TalkStopUplinkAttempt()
{
    // Asked again on every poll: a thread that had not begun yet clears the request as it begins.
    while (talkServer.uplinkConnecting || !WorkerIsIdle(&talkServer.uplinkWorker)) {
        WorkerRequestStop(&talkServer.uplinkWorker);
        DosSleep(UPLINK_POLL_MS);
    }
}

void UplinkConnectThread(void* argument)
{
    WORKER* worker = static_cast<WORKER*>(argument);
    WorkerBegin(worker);
    const int socket = uplinkOpen(worker);
    if (socket != -1) {
        uplinkRegister(socket);
        WorkerEnd(worker);
        return;
    }
    for (ULONG paused = 0; paused < UPLINK_RETRY_PAUSE_MS && !WorkerStopRequested(worker);
         paused += UPLINK_POLL_MS)
        DosSleep(UPLINK_POLL_MS);
    talkServer.uplinkConnecting = 0;
    WorkerEnd(worker);
}
