// EchoCaller.cpp: the test caller over POSIX sockets; waits are poll calls with a deadline.
#include "EchoCaller.h"

#include "CallWire.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Drives one blocking TCP connection from the caller's side. Sending loops until the kernel has
// taken every byte; receiving goes through fill, which polls and appends to m_pending until enough
// bytes are there, and receive then cuts one framed message off the front. Each waiting method
// fixes a deadline once and passes on what remains of it, so several steps share one time limit.
// When the connection ends, m_ended stays set until close, and bytes that came before the end can
// still be read.
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}

bool EchoCaller::connectTo(uint16_t port, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (true) {
        // Every try starts with a new socket, because one whose connect failed is not portably
        // usable again. This also clears bytes and the end mark left from an earlier connection.
        close();
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return false;
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int one = 1;
            setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        // The time is checked after the try, so even a timeout of 0 makes one attempt.
        if (remainingMs(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool EchoCaller::send(uint8_t type, uint8_t aux, const std::vector<uint8_t>& body)
{
    return sendRaw(CallMessageBytes(type, aux, body));
}

bool EchoCaller::sendRaw(std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could kill the whole test program.
        ssize_t sent = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

bool EchoCaller::fill(size_t count, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // count is the total wanted in m_pending, not the number of new bytes, so a message already
    // buffered needs no read at all.
    while (m_pending.size() < count && !m_ended) {
        pollfd readable { m_socket, POLLIN, 0 };
        if (::poll(&readable, 1, remainingMs(deadline)) <= 0)
            return false;
        uint8_t chunk[65536];
        ssize_t received = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (received <= 0) {
            m_ended = true;
            break;
        }
        m_pending.insert(m_pending.end(), chunk, chunk + received);
    }
    return m_pending.size() >= count;
}

std::optional<CallMessage> EchoCaller::receive(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!fill(CALL_HEADER_SIZE, timeoutMs))
        return std::nullopt;
    WireHeader header
        = WireDecodeHeader(std::span<const uint8_t, CALL_HEADER_SIZE>(m_pending.data(), CALL_HEADER_SIZE));
    // On a timeout here the header stays in m_pending, so a later receive decodes it again and
    // goes on with the same message.
    if (!fill(CALL_HEADER_SIZE + size_t(header.length), remainingMs(deadline)))
        return std::nullopt;
    CallMessage message { header.type, header.aux,
        std::vector<uint8_t>(
            m_pending.begin() + CALL_HEADER_SIZE, m_pending.begin() + CALL_HEADER_SIZE + header.length) };
    m_pending.erase(m_pending.begin(), m_pending.begin() + CALL_HEADER_SIZE + header.length);
    return message;
}

bool EchoCaller::waitForClose(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_ended) {
        // Asking for one byte more than is held forces a read each round, so the loop runs until
        // the stream ends or the time is up.
        if (!fill(m_pending.size() + 1, remainingMs(deadline)) && !m_ended)
            return false;
    }
    return true;
}

void EchoCaller::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_pending.clear();
    m_ended = false;
}

bool EchoCaller::placeCall(const std::string& name)
{
    std::vector<uint8_t> record(CALL_RECORD_SIZE, 0);
    std::copy(name.begin(), name.begin() + std::min(name.size(), CALL_NAME_SIZE), record.begin());
    // Both messages go out before anything is read, and the loop below then takes the replies in
    // order.
    if (!send(CP_HELLO, 0, { 3, 0, 0 }) || !send(CP_CALL, 0, record))
        return false;
    for (uint8_t want : { CP_USER_INFO, CP_VERSION_OK, CP_CALL_REPLY, CP_ACCEPT }) {
        std::optional<CallMessage> message = receive();
        if (!message || message->type != want)
            return false;
    }
    return true;
}

std::vector<uint8_t> CallMessageBytes(uint8_t type, uint8_t aux, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes(CALL_HEADER_SIZE);
    WireEncodeHeader({ type, aux, static_cast<uint32_t>(body.size()) },
        std::span<uint8_t, CALL_HEADER_SIZE>(bytes.data(), CALL_HEADER_SIZE));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<uint8_t> CallPattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    // i * 31 alone repeats every 256 bytes; i >> 8 adds 1 per block, so with seed 0 byte 0 is 0
    // and byte 256 is 1.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed * 7 + (i >> 8));
    return bytes;
}
