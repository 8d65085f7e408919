// TalkClient.cpp: what the server does with a client's packets (hello, status, login, logout,
// private messages, chat) and the removal of a client. Who receives what is TalkRouting.cpp's;
// queueing is TalkQueue.cpp's; the loop that reads and writes is TalkNetwork.cpp's.
#include "TalkServer.h"

#include <cstdlib>
#include <cstring>

namespace {

void clientHello(ClientRecord* client, const TalkPacket& packet)
{
    if (packet.length < 3)
        return;   // no version to judge: set aside
    if (TalkHelloMatches(packet.bytes(), CLIENT_VERSION)) {
        QueuePacket(client->connection, TP_VERSION_OK, 0, nullptr);
        return;
    }
    TalkSendDirect(client->connection, TP_VERSION_BAD);
    AnnouncePerson(client, Presence::Left);   // nothing for a client that never logged in
    RemoveClient(client);
}

void clientStatus(ClientRecord* client, const TalkPacket& packet)
{
    if (packet.length < 2)
        return;   // no state bytes: not a status at all
    client->idlePasses = 0;
    const uint8_t state1 = packet.payload[0];
    const uint8_t state2 = packet.payload[1];
    if (state1 == client->state1 && state2 == client->state2)
        return;
    client->state1 = state1;
    client->state2 = state2;
    BroadcastUpdate(client);
}

void clientLogin(ClientRecord* client, const TalkPacket& packet)
{
    LoginRecord login;
    if (!TalkDecodeLogin(packet.bytes(), login)) {
        LogStatus(
            "Size of packet that should be the login packet isn't the same size as the login structure.");
        AnnouncePerson(client, Presence::Left);
        RemoveClient(client);
        return;
    }
    if (NameInUse(login.name, client->address)) {
        TalkSendDirect(client->connection, TP_NAME_IN_USE);
        AnnouncePerson(client, Presence::Left);
        RemoveClient(client);
        return;
    }
    DropStaleClient(client, login.name, client->address);
    // A connection that logs in again under another name leaves under the old one first, so
    // nobody keeps a person who is no longer there.
    if (!TalkNamesEqual(TalkFieldText(client->name), TalkFieldText(login.name)))
        AnnouncePerson(client, Presence::Left);
    std::memcpy(client->name, login.name, sizeof client->name);
    std::memcpy(client->text1, login.text1, sizeof client->text1);
    std::memcpy(client->text2, login.text2, sizeof client->text2);
    client->attr1 = login.attr1;
    client->attr2 = login.attr2;
    client->state1 = login.state1;
    client->state2 = login.state2;
    std::memcpy(client->text3, login.text3, sizeof client->text3);
    client->loggedIn = true;
    AnnouncePerson(client, Presence::Joined);
    SendPeopleToClient(client);
    client->idlePasses = 0;
    client->keepAlivePasses = 0;
    SendNotice(client);
}

}   // namespace

void TalkDispatchClient(ClientRecord* client, const TalkPacket& packet)
{
    switch (packet.type) {
    case TP_HELLO: clientHello(client, packet); return;
    case TP_STATUS: clientStatus(client, packet); return;
    case TP_LOGIN: clientLogin(client, packet); return;
    case TP_LOGOUT:
        AnnouncePerson(client, Presence::Left);
        RemoveClient(client);
        return;
    case TP_PRIVATE_ON: client->acceptsPrivate = true; return;
    case TP_PRIVATE: RoutePrivate(packet.bytes()); return;
    case TP_CHAT: BroadcastChat(client, packet.bytes()); return;
    }
}

void RemoveClient(ClientRecord* client)
{
    {
        TableLock lock(talkServer.clientsSem, "Error getting client sem.");
        if (!lock.held())
            return;
        talkServer.clients.remove(client);
    }
    TalkRetireConnection(client->connection);
    delete client;
}
