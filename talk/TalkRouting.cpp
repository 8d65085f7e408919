// TalkRouting.cpp: who receives what when a client logs in, leaves, changes state, chats or
// writes privately, and the two name checks of a login. Every recipient gets its own copy of a
// payload; the client table is walked first, then the link table, one lock at a time.
#include "TalkServer.h"
#include "TalkWindow.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class Recipients { Everyone, LoggedInOnly };

// Queues a copy of payload to every client but one; false when the client table could not be
// locked (the message has then been reported).
void routeToClients(const ClientRecord* except, uint8_t type, std::span<const uint8_t> payload,
    const char* failure, Recipients recipients = Recipients::Everyone)
{
    TableLock lock(talkServer.clientsSem);
    if (!lock.held()) {
        LogStatus("Error getting clients semaphore.");
        return;
    }
    for (ClientRecord* client : talkServer.clients.records()) {
        if (client == except)
            continue;
        if (recipients == Recipients::LoggedInOnly && client->name[0] == '\0')
            continue;
        uint8_t* body = TalkCopyBody(payload.data(), payload.size());
        if (!body && !payload.empty()) {
            LogStatus("%s", failure);
            continue;
        }
        QueuePacket(client->connection, type, static_cast<uint32_t>(payload.size()), body);
    }
}

void routeToLinks(
    const LinkRecord* except, uint8_t type, std::span<const uint8_t> payload, const char* failure)
{
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting servers semaphore.");
        return;
    }
    for (LinkRecord* link : talkServer.links.records()) {
        if (link == except)
            continue;
        uint8_t* body = TalkCopyBody(payload.data(), payload.size());
        if (!body && !payload.empty()) {
            LogStatus("%s", failure);
            continue;
        }
        QueuePacket(link->connection, type, static_cast<uint32_t>(payload.size()), body);
    }
}

// A private message goes to the first local client of that name that accepts private messages,
// else to the first link other than the one it came from that has reported the name, else nowhere.
void routePrivate(const LinkRecord* source, std::span<const uint8_t> payload)
{
    std::string_view recipient;
    if (!TalkPrivateRecipient(payload, recipient))
        return;   // no terminated name: addressed to nobody
    constexpr const char* failure = "Error allocating outbound private message packet";
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting clients semaphore.");
        } else {
            for (ClientRecord* client : talkServer.clients.records()) {
                if (!client->acceptsPrivate || !TalkNamesEqual(TalkFieldText(client->name), recipient))
                    continue;
                uint8_t* body = TalkCopyBody(payload.data(), payload.size());
                if (!body) {
                    LogStatus("%s", failure);
                    return;
                }
                QueuePacket(client->connection, TP_PRIVATE, static_cast<uint32_t>(payload.size()), body);
                return;
            }
        }
    }
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting servers semaphore.");
        return;
    }
    for (LinkRecord* link : talkServer.links.records()) {
        if (link == source)
            continue;
        if (!link->people.find(recipient))
            continue;
        uint8_t* body = TalkCopyBody(payload.data(), payload.size());
        if (!body) {
            LogStatus("%s", failure);
            return;
        }
        QueuePacket(link->connection, TP_PRIVATE, static_cast<uint32_t>(payload.size()), body);
        return;
    }
}

constexpr const char* REPORT_FAILURE = "Error allocating outbound report packet";

}   // namespace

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

void AnnouncePerson(ClientRecord* client, Presence presence)
{
    if (!client->loggedIn || client->name[0] == '\0')
        return;
    if (!TalkNotifyPerson(presence == Presence::Joined ? WMU_PERSONJOINED : WMU_PERSONLEFT, client->name)) {
        LogStatus("Error allocating memory for name.");
        return;
    }
    if (presence == Presence::Joined) {
        uint8_t record[PERSON_RECORD_SIZE];
        TalkEncodePerson(TalkPersonOf(*client), record);
        routeToClients(client, TP_LOGIN_REPORT, record, REPORT_FAILURE);
        routeToLinks(nullptr, TP_LOGIN_REPORT, record, REPORT_FAILURE);
        return;
    }
    uint8_t report[LOGOUT_REPORT_SIZE];
    TalkEncodeLogout(client->name, report);
    routeToClients(client, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
    routeToLinks(nullptr, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
}

void SendPeopleToClient(ClientRecord* client)
{
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting clients semaphore.");
        } else {
            for (const ClientRecord* other : talkServer.clients.records()) {
                if (other == client || other->name[0] == '\0')
                    continue;
                uint8_t record[PERSON_RECORD_SIZE];
                TalkEncodePerson(TalkPersonOf(*other), record);
                uint8_t* body = TalkCopyBody(record, sizeof record);
                if (!body) {
                    LogStatus("Error reallocating client outbound array.");
                    continue;
                }
                QueuePacket(client->connection, TP_LOGIN_REPORT, sizeof record, body);
            }
        }
    }
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting servers semaphore.");
        return;
    }
    for (const LinkRecord* link : talkServer.links.records()) {
        link->people.forEach([client](const PersonRecord& person) {
            uint8_t record[PERSON_RECORD_SIZE];
            TalkEncodePerson(person, record);
            uint8_t* body = TalkCopyBody(record, sizeof record);
            if (!body) {
                LogStatus("Error reallocating client outbound array.");
                return;
            }
            QueuePacket(client->connection, TP_LOGIN_REPORT, sizeof record, body);
        });
    }
}

void SendNotice(ClientRecord* client)
{
    const std::vector<std::vector<char>>* lines = talkServer.noticeLines.load(std::memory_order_acquire);
    if (!lines)
        return;
    for (const std::vector<char>& line : *lines) {
        uint8_t* body = TalkCopyBody(line.data(), line.size());
        if (!body)
            return;
        QueuePacket(client->connection, TP_NOTICE, static_cast<uint32_t>(line.size()), body);
    }
}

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
    routeToClients(client, TP_UPDATE_REPORT, report, REPORT_FAILURE);
    routeToLinks(nullptr, TP_UPDATE_REPORT, report, REPORT_FAILURE);
}

void BroadcastChat(ClientRecord* sender, std::span<const uint8_t> payload)
{
    constexpr const char* failure = "Error allocating outbound text chat packet";
    routeToClients(sender, TP_CHAT, payload, failure);
    routeToLinks(nullptr, TP_CHAT, payload, failure);
}

void RoutePrivate(std::span<const uint8_t> payload) { routePrivate(nullptr, payload); }

bool NameInUse(const char* name, const char* address)
{
    const std::string_view wanted(name);
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting clients semaphore.");
        } else {
            for (const ClientRecord* client : talkServer.clients.records()) {
                if (TalkNamesEqual(TalkFieldText(client->name), wanted)
                    && std::strcmp(client->address, address) != 0)
                    return true;
            }
        }
    }
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting server semaphore.");
        return false;
    }
    for (const LinkRecord* link : talkServer.links.records()) {
        const PersonRecord* person = link->people.find(wanted);
        if (person && std::strcmp(person->address, address) != 0)
            return true;
    }
    return false;
}

void DropStaleClient(ClientRecord* client, const char* name, const char* address)
{
    ClientRecord* stale = nullptr;
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting clients semaphore.");
            return;
        }
        for (ClientRecord* other : talkServer.clients.records()) {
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

void SendShutdownToAll()
{
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting client sem.");
        } else {
            for (ClientRecord* client : talkServer.clients.records())
                TalkSendDirect(client->connection, TP_SHUTDOWN);
        }
    }
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting server sem.");
        return;
    }
    for (LinkRecord* link : talkServer.links.records())
        TalkSendDirect(link->connection, TP_SHUTDOWN);
}

void ForwardLogin(LinkRecord* source, std::span<const uint8_t> record)
{
    if (record.empty() || record[0] == '\0')
        return;
    routeToClients(nullptr, TP_LOGIN_REPORT, record, REPORT_FAILURE);
    routeToLinks(source, TP_LOGIN_REPORT, record, REPORT_FAILURE);
}

// Clients that have not logged in are told of arrivals from elsewhere but not of departures.
void ForwardLogout(LinkRecord* source, std::span<const uint8_t> report)
{
    if (report.empty() || report[0] == '\0')
        return;
    routeToClients(nullptr, TP_LOGOUT_REPORT, report, REPORT_FAILURE, Recipients::LoggedInOnly);
    routeToLinks(source, TP_LOGOUT_REPORT, report, REPORT_FAILURE);
}

void ForwardUpdate(LinkRecord* source, std::span<const uint8_t> report)
{
    routeToClients(nullptr, TP_UPDATE_REPORT, report, REPORT_FAILURE);
    routeToLinks(source, TP_UPDATE_REPORT, report, REPORT_FAILURE);
}

// Chat written on another server reaches everyone here and travels on down every other branch of
// the tree, so each server and client in it receives the line once.
void ForwardChat(LinkRecord* source, std::span<const uint8_t> payload)
{
    constexpr const char* failure = "Error allocating outbound text chat packet";
    routeToClients(nullptr, TP_CHAT, payload, failure);
    routeToLinks(source, TP_CHAT, payload, failure);
}

void ForwardPrivate(LinkRecord* source, std::span<const uint8_t> payload) { routePrivate(source, payload); }
