// PlainSocketPair.cpp: the pair is made with a listener on an ephemeral port, then closed down to
// the two connected ends.
#include "PlainSocketPair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

PlainSocketPair::~PlainSocketPair()
{
    closeFar();
    closeNear();
}

// Listens, connects and accepts on one thread: the kernel completes the connect from the
// listener's backlog, so it does not wait for the accept below. After a failure, whatever ends
// were made stay in near and far for the destructor to close.
bool PlainSocketPair::open()
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, which lets the system choose; getsockname then writes
    // the chosen port back into the same address for connect to use.
    bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(listener, 1) == 0
        && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (ok) {
        far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = far >= 0 && ::connect(far, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (ok) {
        near = ::accept(listener, nullptr, nullptr);
        ok = near >= 0;
    }
    if (listener >= 0)
        ::close(listener);
    return ok;
}

void PlainSocketPair::sendFar(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return, where SIGPIPE would end the whole test program.
        ssize_t sent = ::send(far, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += static_cast<size_t>(sent);
    }
}

std::vector<uint8_t> PlainSocketPair::receiveFar(size_t count)
{
    std::vector<uint8_t> bytes(count);
    size_t done = 0;
    while (done < count) {
        ssize_t received = ::recv(far, bytes.data() + done, count - done, 0);
        if (received <= 0)
            break;
        done += static_cast<size_t>(received);
    }
    // Cut to what really arrived, so a short stream differs in size from the expected bytes and is
    // not padded with zeros.
    bytes.resize(done);
    return bytes;
}

void PlainSocketPair::closeFar()
{
    if (far >= 0)
        ::close(far);
    // The -1 makes a second close do nothing, so the destructor can follow an explicit close.
    far = -1;
}

void PlainSocketPair::resetFar()
{
    if (far < 0)
        return;
    // Linger on with a time of zero makes close drop unsent data and send a reset in place of the
    // ordinary end of stream.
    linger abort { 1, 0 };
    ::setsockopt(far, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    closeFar();
}

void PlainSocketPair::closeNear()
{
    if (near >= 0)
        ::close(near);
    near = -1;
}

void PlainSocketPair::shrinkBuffers(int bytes)
{
    ::setsockopt(near, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    ::setsockopt(far, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}
