// LoopbackPair.cpp: a listener on a port the system picks, a connect and an accept.
#include "LoopbackPair.h"

#include "NetSocket.h"

#include <utility>

// Connects two TCP sockets to each other on one thread, through a short-lived listener on
// 127.0.0.1. Both results are emptied first and filled only at the end, so a failure leaves them
// empty and the local owners close what was opened.
bool OpenLoopbackPair(UniqueSocket& near, UniqueSocket& far)
{
    near.reset();
    far.reset();
    UniqueSocket listener(socket(AF_INET, SOCK_STREAM, 0));
    if (!listener)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == -1
        || listen(listener.get(), 1) == -1)
        return false;
    // The bind asked for port 0, so the port the system chose must be read back before connecting.
    address.sin_port = htons(NetLocalPort(listener.get()));
    UniqueSocket connecting(socket(AF_INET, SOCK_STREAM, 0));
    // The kernel completes this connection from the listener's backlog, so a blocking connect
    // returns before accept is called. Both ends become non-blocking only afterwards.
    if (!connecting || connect(connecting.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == -1)
        return false;
    UniqueSocket accepted(accept(listener.get(), nullptr, nullptr));
    if (!accepted || NetSetBlocking(accepted.get(), FALSE) == -1
        || NetSetBlocking(connecting.get(), FALSE) == -1)
        return false;
    near = std::move(accepted);
    far = std::move(connecting);
    return true;
}
