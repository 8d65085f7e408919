// TalkRouting.cpp: who receives what when a client logs in, leaves, changes state, chats or
// writes privately, and the two name checks of a login. Every recipient gets its own copy of a
// payload; the client table is walked first, then the link table, one lock at a time.
#include "TalkServer.h"
#include "TalkWindow.h"

#include <cstdlib>
#include <cstring>

namespace {

// A private message goes to the first local client of that name that accepts private messages,
// else to the first link other than the one it came from that has reported the name, else nowhere.
void routePrivate(const LinkRecord* source, std::span<const uint8_t> payload)
{
    std::string_view recipient;
    if (!TalkPrivateRecipient(payload, recipient))
        return;   // no terminated name: addressed to nobody
    constexpr const char* failure = "Error allocating outbound private message packet";
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            for (ClientRecord* client : talkServer.clients.records()) {
                // A namesake who refuses private messages does not end the search: later clients
                // and then the links are still tried.
                if (!client->acceptsPrivate || !TalkNamesEqual(TalkFieldText(client->name), recipient))
                    continue;
                QueuePacketCopy(client->connection, TP_PRIVATE, payload, failure);
                return;
            }
        }
    }
    TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
    if (!lock.held())
        return;
    for (LinkRecord* link : talkServer.links.records()) {
        // source is null for a message that did not come over a link, so every link qualifies;
        // otherwise this keeps the message from going back the way it came.
        if (link == source)
            continue;
        if (!link->people->find(recipient))
            continue;
        QueuePacketCopy(link->connection, TP_PRIVATE, payload, failure);
        return;
    }
}

constexpr const char* REPORT_FAILURE = "Error allocating outbound report packet";
constexpr const char* PEOPLE_FAILURE = "Error reallocating client outbound array.";

}   // namespace

// The result says only whether the client table could be locked, not whether anyone received the
// packet. A copy that fails for one client does not stop the walk to the next. A null except
// leaves nobody out.
bool TalkRouteToClients(const ClientRecord* except, uint8_t type, std::span<const uint8_t> payload,
    const char* failure, Recipients recipients)
{
    TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
    if (!lock.held())
        return false;
    for (ClientRecord* client : talkServer.clients.records()) {
        if (client == except)
            continue;
        // An empty name is what marks a client as not logged in here; the loggedIn flag is not
        // consulted.
        if (recipients == Recipients::LoggedInOnly && client->name[0] == '\0')
            continue;
        QueuePacketCopy(client->connection, type, payload, failure);
    }
    return true;
}

// Does for the link table what TalkRouteToClients does for clients. Passing the link a packet
// arrived on as except stops it from echoing back; null addresses every link.
bool TalkRouteToLinks(
    const LinkRecord* except, uint8_t type, std::span<const uint8_t> payload, const char* failure)
{
    TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
    if (!lock.held())
        return false;
    for (LinkRecord* link : talkServer.links.records()) {
        if (link != except)
            QueuePacketCopy(link->connection, type, payload, failure);
    }
    return true;
}

// Copies whole fields, sized by PersonRecord, so the client's own must be at least as long. The
// result holds its own bytes and stays usable after a table lock is released.
PersonRecord TalkPersonOf(const ClientRecord& client)
{
    PersonRecord person;
    std::memcpy(person.name, client.name, sizeof person.name);
    std::memcpy(person.text1, client.text1, sizeof person.text1);
    std::memcpy(person.text2, client.text2, sizeof person.text2);
    std::memcpy(person.address, client.address, sizeof person.address);
    person.attr1 = client.attr1;
    person.attr2 = client.attr2;
    person.state1 = client.state1;
    person.state2 = client.state2;
    std::memcpy(person.text3, client.text3, sizeof person.text3);
    return person;
}

// Does nothing unless loggedIn is set and the name is not empty, so a departure has to be
// announced before either is cleared. TalkNotifyPerson comes first, and when it fails no client or
// link is told.
void AnnouncePerson(ClientRecord* client, Presence presence)
{
    if (!client->loggedIn || client->name[0] == '\0')
        return;
    if (!TalkNotifyPerson(presence == Presence::Joined ? WMU_PERSONJOINED : WMU_PERSONLEFT, client->name)) {
        LogStatus("Error allocating memory for name.");
        return;
    }
    if (presence == Presence::Joined) {
        // One encoding on the stack serves both routes, because each recipient's queue entry gets
        // its own copy.
        uint8_t record[PERSON_RECORD_SIZE];
        TalkEncodePerson(TalkPersonOf(*client), record);
        TalkRouteToClients(client, TP_LOGIN_REPORT, record, REPORT_FAILURE);
        TalkRouteToLinks(nullptr, TP_LOGIN_REPORT, record, REPORT_FAILURE);
        return;
    }
    uint8_t report[LOGOUT_REPORT_SIZE];
    TalkEncodeLogout(client->name, report);
    TalkRouteToClients(client, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
    TalkRouteToLinks(nullptr, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
}

// Queues one login report for each named local client at once, while the people of a link wait as
// a single feed. Failing to lock the client table skips the local people but still goes on to the
// links.
void SendPeopleToClient(ClientRecord* client)
{
    uint8_t record[PERSON_RECORD_SIZE];
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            for (const ClientRecord* other : talkServer.clients.records()) {
                if (other == client || other->name[0] == '\0')
                    continue;
                TalkEncodePerson(TalkPersonOf(*other), record);
                QueuePacketCopy(client->connection, TP_LOGIN_REPORT, record, PEOPLE_FAILURE);
            }
        }
    }
    TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
    if (!lock.held())
        return;
    // The people known through links follow as the client's socket takes them.
    for (const LinkRecord* link : talkServer.links.records())
        QueueReportFeed(client->connection, link->people, TP_LOGIN_REPORT);
}

void SendNotice(ClientRecord* client)
{
    // The acquire load makes the lines behind the pointer readable without a lock, given a release
    // store where the pointer is published.
    const std::vector<std::vector<char>>* lines = talkServer.noticeLines.load(std::memory_order_acquire);
    if (!lines)
        return;
    for (const std::vector<char>& line : *lines) {
        const std::span bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        // Stops at the first line whose copy cannot be allocated, without logging it. An empty
        // line goes out as a packet with no payload.
        if (!QueuePacketCopy(client->connection, TP_NOTICE, bytes, nullptr))
            return;
    }
}

// Tells everyone but the client itself its name and two state values; the rest of the person's
// record is not resent.
void BroadcastUpdate(ClientRecord* client)
{
    if (!client->loggedIn)
        return;
    UpdateReport update;
    std::memcpy(update.name, client->name, sizeof update.name);
    update.state1 = client->state1;
    update.state2 = client->state2;
    uint8_t report[UPDATE_REPORT_SIZE];
    TalkEncodeUpdate(update, report);
    TalkRouteToClients(client, TP_UPDATE_REPORT, report, REPORT_FAILURE);
    TalkRouteToLinks(nullptr, TP_UPDATE_REPORT, report, REPORT_FAILURE);
}

// Passes the payload on byte for byte. The sender gets no echo, and no link is left out because
// the line started here.
void BroadcastChat(ClientRecord* sender, std::span<const uint8_t> payload)
{
    constexpr const char* failure = "Error allocating outbound text chat packet";
    TalkRouteToClients(sender, TP_CHAT, payload, failure);
    TalkRouteToLinks(nullptr, TP_CHAT, payload, failure);
}

void RoutePrivate(std::span<const uint8_t> payload) { routePrivate(nullptr, payload); }

// Looks for the name at a different address. If a person at address A holds the name, a login from
// A gives false and one from B gives true; a client holding it at the same address is what
// DropStaleClient looks for. A table that cannot be locked contributes no match.
bool NameInUse(const char* name, const char* address)
{
    const std::string_view wanted(name);
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            for (const ClientRecord* client : talkServer.clients.records()) {
                if (TalkNamesEqual(TalkFieldText(client->name), wanted)
                    && std::strcmp(client->address, address) != 0)
                    return true;
            }
        }
    }
    TableLock lock(talkServer.serversSem, "Error getting server semaphore.");
    if (!lock.held())
        return false;
    for (const LinkRecord* link : talkServer.links.records()) {
        // find() yields at most one person per link, so a holder at the same address just moves
        // the search to the next link.
        const PersonRecord* person = link->people->find(wanted);
        if (person && std::strcmp(person->address, address) != 0)
            return true;
    }
    return false;
}

void DropStaleClient(ClientRecord* client, const char* name, const char* address)
{
    // Only remembered during the walk: RemoveClient runs after the loop and outside the lock, so
    // it cannot change the table under the iteration.
    ClientRecord* stale = nullptr;
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (!lock.held())
            return;
        for (ClientRecord* other : talkServer.clients.records()) {
            // client itself is passed over, in case its own record already carries this name and
            // address.
            if (other != client && TalkNamesEqual(TalkFieldText(other->name), name)
                && std::strcmp(other->address, address) == 0) {
                stale = other;
                break;
            }
        }
    }
    if (stale)
        RemoveClient(stale);
}

// Sends through TalkSendDirect instead of the QueuePacket family, to the clients and then the
// links. Failing to lock the client table does not keep the links from being told.
void SendShutdownToAll()
{
    {
        TableLock lock(talkServer.clientsSem, "Error getting client sem.");
        if (lock.held()) {
            for (ClientRecord* client : talkServer.clients.records())
                TalkSendDirect(client->connection, TP_SHUTDOWN);
        }
    }
    TableLock lock(talkServer.serversSem, "Error getting server sem.");
    if (!lock.held())
        return;
    for (LinkRecord* link : talkServer.links.records())
        TalkSendDirect(link->connection, TP_SHUTDOWN);
}

// Passes the record on without adding the person to source->people. An empty record, or one
// starting with a zero byte, goes nowhere.
void ForwardLogin(LinkRecord* source, std::span<const uint8_t> record)
{
    if (record.empty() || record[0] == '\0')
        return;
    TalkRouteToClients(nullptr, TP_LOGIN_REPORT, record, REPORT_FAILURE);
    TalkRouteToLinks(source, TP_LOGIN_REPORT, record, REPORT_FAILURE);
}

// Clients that have not logged in are told of arrivals from elsewhere but not of departures.
void ForwardLogout(LinkRecord* source, std::span<const uint8_t> report)
{
    if (report.empty() || report[0] == '\0')
        return;
    TalkRouteToClients(nullptr, TP_LOGOUT_REPORT, report, REPORT_FAILURE, Recipients::LoggedInOnly);
    TalkRouteToLinks(source, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
}

// No client is left out, since the change came over a link; only source is skipped.
void ForwardUpdate(LinkRecord* source, std::span<const uint8_t> report)
{
    TalkRouteToClients(nullptr, TP_UPDATE_REPORT, report, REPORT_FAILURE);
    TalkRouteToLinks(source, TP_UPDATE_REPORT, report, REPORT_FAILURE);
}

// Chat written on another server reaches everyone here and travels on down every other branch of
// the tree, so each server and client in it receives the line once.
void ForwardChat(LinkRecord* source, std::span<const uint8_t> payload)
{
    constexpr const char* failure = "Error allocating outbound text chat packet";
    TalkRouteToClients(nullptr, TP_CHAT, payload, failure);
    TalkRouteToLinks(source, TP_CHAT, payload, failure);
}

void ForwardPrivate(LinkRecord* source, std::span<const uint8_t> payload) { routePrivate(source, payload); }
