// TalkLink.cpp: server links as the network loop serves them: the version check of a downlink's
// hello, keep-alives, the shutdown notice, the people a new link is told of and the removal of a
// link. Presence reports arriving over a link are read in full and set aside here; storing and
// forwarding them belongs to the linking code that builds on this.
#include "TalkServer.h"
#include "TalkWindow.h"

#include <cstring>

namespace {

void queueRecordTo(LinkRecord* link, const PersonRecord& person)
{
    uint8_t record[PERSON_RECORD_SIZE];
    TalkEncodePerson(person, record);
    uint8_t* body = TalkCopyBody(record, sizeof record);
    if (!body) {
        LogStatus("Error reallocating client outbound array.");
        return;
    }
    QueuePacket(link->connection, TP_LOGIN_REPORT, sizeof record, body);
}

}   // namespace

void TalkDispatchLink(LinkRecord* link, const TalkPacket& packet)
{
    switch (packet.type) {
    case TP_HELLO:
        if (packet.length < 3)
            return;   // no version to judge: set aside
        if (TalkHelloMatches(packet.bytes(), LINK_VERSION)) {
            QueuePacket(link->connection, TP_VERSION_OK, 0, nullptr);
            SendPeopleToLink(link);
            return;
        }
        TalkSendDirect(link->connection, TP_VERSION_BAD);
        RemoveLink(link);
        return;
    case TP_KEEPALIVE: link->idlePasses = 0; return;
    case TP_SHUTDOWN:
        ReportLinkLoss(link);
        RemoveLink(link);
        return;
    }
}

void SendPeopleToLink(LinkRecord* link)
{
    {
        TableLock lock(talkServer.clientsSem);
        if (!lock.held()) {
            LogStatus("Error getting clients semaphore.");
        } else {
            for (const ClientRecord* client : talkServer.clients.records()) {
                if (client->name[0] != '\0')
                    queueRecordTo(link, TalkPersonOf(*client));
            }
        }
    }
    TableLock lock(talkServer.serversSem);
    if (!lock.held()) {
        LogStatus("Error getting servers semaphore.");
        return;
    }
    for (const LinkRecord* other : talkServer.links.records()) {
        if (other == link)
            continue;
        for (const PersonRecord& person : other->people) {
            if (person.name[0] != '\0')
                queueRecordTo(link, person);
        }
    }
}

void ReportLinkLoss(LinkRecord* link)
{
    for (const PersonRecord& person : link->people) {
        if (person.name[0] == '\0')
            continue;
        uint8_t report[LOGOUT_REPORT_SIZE];
        TalkEncodeLogout(person.name, report);
        {
            TableLock lock(talkServer.clientsSem);
            if (!lock.held()) {
                LogStatus("Error getting clients semaphore.");
            } else {
                for (ClientRecord* client : talkServer.clients.records()) {
                    uint8_t* body = TalkCopyBody(report, sizeof report);
                    if (!body) {
                        LogStatus("Error allocating outbound report packet");
                        continue;
                    }
                    QueuePacket(client->connection, TP_LOGOUT_REPORT, sizeof report, body);
                }
            }
        }
        TableLock lock(talkServer.serversSem);
        if (!lock.held()) {
            LogStatus("Error getting servers semaphore.");
            return;
        }
        for (LinkRecord* other : talkServer.links.records()) {
            if (other == link)
                continue;
            uint8_t* body = TalkCopyBody(report, sizeof report);
            if (!body) {
                LogStatus("Error allocating outbound report packet");
                continue;
            }
            QueuePacket(other->connection, TP_LOGOUT_REPORT, sizeof report, body);
        }
    }
}

void RemoveLink(LinkRecord* link)
{
    {
        TableLock lock(talkServer.serversSem);
        if (!lock.held()) {
            LogStatus("Error getting servers sem.");
            return;
        }
        talkServer.links.remove(link);
    }
    TalkRetireConnection(link->connection);
    delete link;
    LogStatus("Connection with a downlink server broken.");
    TalkPostStats();
}
