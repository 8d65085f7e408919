// TalkLink.cpp: server links as the network loop serves them: the version exchange, the people
// each link has reported (the server's whole knowledge of the rest of the network), what is
// done with every packet a link sends, the people a new link is told of, the logout reports a
// lost link causes and the removal of a link. Where forwarded packets go is TalkRouting.cpp's;
// the uplink's connect attempts are TalkUplink.cpp's.
#include "TalkServer.h"
#include "TalkWindow.h"

#include <cstring>

namespace {

bool linkIsUplink(const LinkRecord* link)
{
    TableLock lock(talkServer.serversSem);
    return lock.held() && link == talkServer.uplinkLink;
}

void linkHello(LinkRecord* link, const TalkPacket& packet)
{
    if (packet.length < 3)
        return;   // no version to judge: set aside
    if (TalkHelloMatches(packet.bytes(), LINK_VERSION)) {
        QueuePacket(link->connection, TP_VERSION_OK, 0, nullptr);
        SendPeopleToLink(link);
        return;
    }
    TalkSendDirect(link->connection, TP_VERSION_BAD);
    RemoveLink(link);
}

void linkVersionRefused(LinkRecord* link)
{
    LogStatus("Uplink server is an incompatible version.");
    // Only the uplink can refuse our version; a downlink sending this ends its own link alone.
    if (linkIsUplink(link))
        talkServer.uplinkConfigured = 0;
    RemoveLink(link);
}

// Stored with every text terminated and attr1 clamped; passed on byte for byte as it came.
void linkLoginReport(LinkRecord* link, const TalkPacket& packet)
{
    PersonRecord person;
    if (!TalkDecodePerson(packet.bytes(), person)) {
        LogStatus("downlink login report packet size is incorrect.");
        return;
    }
    if (person.name[0] == '\0')
        return;
    bool overflowed = false;
    {
        TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
        if (!lock.held())
            return;
        if (link->people->find(TalkFieldText(person.name)))
            return;   // known already: neither stored again nor passed on
        if (link->people->count() < TALK_LINK_PEOPLE_LIMIT)
            link->people->add(person);
        else
            overflowed = true;
    }
    if (overflowed) {
        LogStatus("A linked server reported more than %zu people.", TALK_LINK_PEOPLE_LIMIT);
        ReportLinkLoss(link);
        RemoveLink(link);
        return;
    }
    ForwardLogin(link, packet.bytes());
}

void linkLogoutReport(LinkRecord* link, const TalkPacket& packet)
{
    char name[TALK_NAME_SIZE];
    if (!TalkDecodeLogout(packet.bytes(), name)) {
        LogStatus("downlink logout report packet size is incorrect.");
        return;
    }
    if (name[0] == '\0')
        return;
    {
        TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
        if (!lock.held())
            return;
        link->people->remove(TalkFieldText(name));
    }
    ForwardLogout(link, packet.bytes());   // passed on whether or not the link had reported the name
}

void linkUpdateReport(LinkRecord* link, const TalkPacket& packet)
{
    UpdateReport update;
    if (!TalkDecodeUpdate(packet.bytes(), update)) {
        LogStatus("downlink update report packet size is incorrect.");
        return;
    }
    {
        TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
        if (!lock.held())
            return;
        PersonRecord* person = link->people->find(TalkFieldText(update.name));
        if (person) {
            person->state1 = update.state1;
            person->state2 = update.state2;
        }
    }
    ForwardUpdate(link, packet.bytes());
}

void queueRecordTo(LinkRecord* link, const PersonRecord& person)
{
    uint8_t record[PERSON_RECORD_SIZE];
    TalkEncodePerson(person, record);
    QueuePacketCopy(link->connection, TP_LOGIN_REPORT, record, "Error reallocating client outbound array.");
}

}   // namespace

// Reports are served whether or not a hello has been exchanged on the link.
void TalkDispatchLink(LinkRecord* link, const TalkPacket& packet)
{
    switch (packet.type) {
    case TP_HELLO: linkHello(link, packet); return;
    case TP_VERSION_OK:
        LogStatus("Successful version negotiation with uplink server.");
        SendPeopleToLink(link);
        return;
    case TP_VERSION_BAD: linkVersionRefused(link); return;
    case TP_LOGIN_REPORT: linkLoginReport(link, packet); return;
    case TP_LOGOUT_REPORT: linkLogoutReport(link, packet); return;
    case TP_UPDATE_REPORT: linkUpdateReport(link, packet); return;
    case TP_KEEPALIVE: link->idlePasses = 0; return;
    case TP_SHUTDOWN:
        ReportLinkLoss(link);
        RemoveLink(link);
        return;
    case TP_CHAT: ForwardChat(link, packet.bytes()); return;
    case TP_PRIVATE: ForwardPrivate(link, packet.bytes()); return;
    }
}

void SendPeopleToLink(LinkRecord* link)
{
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            for (const ClientRecord* client : talkServer.clients.records()) {
                if (client->name[0] != '\0')
                    queueRecordTo(link, TalkPersonOf(*client));
            }
        }
    }
    TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
    if (!lock.held())
        return;
    for (const LinkRecord* other : talkServer.links.records()) {
        if (other == link)
            continue;
        QueueReportFeed(link->connection, other->people, TP_LOGIN_REPORT);
    }
}

// Every client, then every other link, is sent one logout report per person of the lost link,
// as its socket takes them: the feeds keep the list when the link has gone.
void ReportLinkLoss(LinkRecord* link)
{
    {
        TableLock lock(talkServer.clientsSem, CLIENTS_LOCK_FAILURE);
        if (lock.held()) {
            for (ClientRecord* client : talkServer.clients.records())
                QueueReportFeed(client->connection, link->people, TP_LOGOUT_REPORT);
        }
    }
    TableLock lock(talkServer.serversSem, SERVERS_LOCK_FAILURE);
    if (!lock.held())
        return;
    for (LinkRecord* other : talkServer.links.records()) {
        if (other != link)
            QueueReportFeed(other->connection, link->people, TP_LOGOUT_REPORT);
    }
}

void RemoveLink(LinkRecord* link)
{
    bool wasUplink = false;
    {
        TableLock lock(talkServer.serversSem, "Error getting servers sem.");
        if (!lock.held())
            return;
        talkServer.links.remove(link);
        if (link == talkServer.uplinkLink) {
            talkServer.uplinkLink = nullptr;
            wasUplink = true;
        }
    }
    TalkRetireConnection(link->connection);
    delete link;
    if (wasUplink) {
        LogStatus("Connection to uplink server broken.");
        talkServer.uplinkConnected = 0;   // the next pass begins a new attempt
    } else {
        LogStatus("Connection with a downlink server broken.");
    }
    TalkPostStats();
}
