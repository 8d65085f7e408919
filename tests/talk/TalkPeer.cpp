// TalkPeer.cpp: network namespace, server child process and raw talk peer for the tests.
#include "TalkPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0 rather than a negative number, because poll() in fill() takes a
// negative timeout as "wait forever".
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return static_cast<bool>(out);
}

}   // namespace

bool LimitSocketBuffers()
{
    // The three numbers are the minimum, default and maximum buffer size in bytes. A socket takes
    // its default when it is created, so call this inside the private network and before the
    // server starts.
    return writeFile("/proc/sys/net/ipv4/tcp_wmem", "4096 16384 65536")
        && writeFile("/proc/sys/net/ipv4/tcp_rmem", "4096 16384 65536");
}

std::string RawPacket::text() const
{
    // The search also stops at the payload's end, so a payload without a zero comes back whole.
    // The bytes 'h', 'i', 0, 0xff give "hi".
    size_t length = 0;
    while (length < payload.size() && payload[length] != 0)
        ++length;
    return std::string(payload.begin(), payload.begin() + static_cast<long>(length));
}

ServerProcess::~ServerProcess()
{
    // A test that ends early leaves its server running, so it is killed here. This comes before
    // the removal below because the directory is the child's working directory.
    if (m_child.pid() > 0) {
        m_child.signal(SIGKILL);
        m_child.wait(5000);
    }
    if (!m_directory.empty())
        std::filesystem::remove_all(m_directory);
}

bool ServerProcess::prepare()
{
    // The directory is made once, so a notice file written before start() lies in the directory
    // the server then runs in.
    if (!m_directory.empty())
        return true;
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/vltalk-test-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    m_directory = pattern;
    return true;
}

void ServerProcess::setNoticeFile(const std::string& contents)
{
    // A directory that cannot be made is not reported here. It stays unset, so start() tries again
    // and returns false if that fails too.
    if (prepare())
        writeFile(m_directory + "/vltalk.not", contents);
}

bool ServerProcess::startForked(const std::function<int()>& body)
{
    if (!prepare())
        return false;
    const std::string directory = m_directory;
    return m_child.startFunction([&body, directory] {
        // Changing directory in the child leaves the test's own working directory alone. Status
        // 126 tells this failure from a failed exec, which gives 127.
        if (chdir(directory.c_str()) != 0)
            return 126;
        return body();
    });
}

bool ServerProcess::start(const std::vector<std::string>& arguments, const std::string& display)
{
    return startForked([&arguments, &display] {
        // The entries point into the caller's strings without copying them, and execv() needs the
        // null pointer added last to find the end of the list.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(VLTALK_PATH));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Without this a headless server would inherit whatever display the test itself was
        // started on.
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        execv(VLTALK_PATH, argv.data());
        // Reached only when execv() fails, since on success the program replaces this code.
        return 127;
    });
}

void ServerProcess::readAvailable()
{
    // The lines are read for the side effect: hasLine() and lines() look through m_child.lines()
    // afterwards.
    while (m_child.readLine(0)) { }
}

bool ServerProcess::waitUntilListening(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The port is tried at least once, even with a timeout of 0. The server sees each successful
    // probe as a client that connects and leaves without a word.
    do {
        TalkPeer probe;
        if (probe.connect())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (msLeft(deadline) > 0);
    return false;
}

bool ServerProcess::hasLine(const std::string& text)
{
    readAvailable();
    for (const std::string& line : m_child.lines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

bool ServerProcess::waitForLine(const std::string& text, int timeoutMs)
{
    return hasLine(text) || m_child.waitForLine(text, timeoutMs);
}

std::vector<std::string> ServerProcess::lines()
{
    readAvailable();
    return m_child.lines();
}

int ServerProcess::stop(int signal, int timeoutMs)
{
    if (m_child.pid() <= 0 || !m_child.signal(signal))
        return -1;
    return waitForExit(timeoutMs);
}

// The result is -1 for a child that was never started or is still running at the time-out, which
// no real exit status can be confused with.
int ServerProcess::waitForExit(int timeoutMs)
{
    if (m_child.pid() <= 0)
        return -1;
    const std::optional<int> status = m_child.wait(timeoutMs);
    // Output written just before the exit is collected here, so hasLine() and lines() still find
    // it.
    readAvailable();
    if (!status)
        return -1;
    // Death by a signal is reported the way shells do it: SIGKILL, number 9, gives 137.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

TalkPeer::TalkPeer(TalkPeer&& other) noexcept
    : m_socket(other.m_socket)
    , m_buffer(std::move(other.m_buffer))
    , m_start(other.m_start)
    , m_ended(other.m_ended)
{
    // Without this both objects would close the same descriptor. m_start goes back to 0 to match
    // the emptied buffer, as fill() subtracts it from the buffer's size.
    other.m_socket = -1;
    other.m_start = 0;
}

TalkPeer::~TalkPeer() { close(); }

void TalkPeer::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // With -1 a second close does nothing and fill() refuses to wait on the peer.
    m_socket = -1;
}

bool TalkPeer::connect(uint16_t port, const char* localAddress, int receiveBuffer)
{
    close();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    // The size has to be set before the handshake, where the receive window's scaling is agreed.
    // Setting it also ends the kernel's own tuning of this buffer.
    if (receiveBuffer > 0)
        setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress, &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(m_socket, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close();
        return false;
    }
    // Small packets leave at once instead of waiting for earlier ones to be acknowledged, which
    // would blur the tests' timing.
    const int noDelay = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

bool TalkPeer::sendRaw(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a connection the server has closed into a failed send; otherwise
        // SIGPIPE would end the test process. The call blocks while the server takes nothing, so a
        // sender can be held back here.
        const ssize_t count = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

bool TalkPeer::sendPacket(uint8_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(TALK_HEADER_SIZE);
    WireEncodeHeader(
        { type, 0, static_cast<uint32_t>(payload.size()) }, std::span<uint8_t, TALK_HEADER_SIZE>(bytes));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return sendRaw(bytes);
}

std::vector<uint8_t> LoginPayload(const std::string& name, uint8_t attr1, const std::string& text2)
{
    LoginRecord login {};
    // The name may run past its field on purpose: the wire record then has no terminator there.
    std::vector<uint8_t> bytes(LOGIN_RECORD_SIZE, 0);
    TalkSetField(login.text1, "first text");
    login.attr1 = attr1;
    login.attr2 = 2;
    login.state1 = 3;
    login.state2 = 4;
    TalkSetField(login.text3, "third text");
    // The record is encoded first and the name and text2 are laid over the bytes afterwards, so
    // that encoding cannot undo them. Each copy is capped at its field's size to keep out of the
    // next field.
    TalkEncodeLogin(login, std::span<uint8_t, LOGIN_RECORD_SIZE>(bytes));
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), TALK_NAME_SIZE));
    std::memset(bytes.data() + 62, 0, TALK_TEXT2_SIZE);
    std::memcpy(bytes.data() + 62, text2.data(), std::min(text2.size(), TALK_TEXT2_SIZE));
    return bytes;
}

bool TalkPeer::sendLogin(const std::string& name, uint8_t attr1, const std::string& text2)
{
    return sendPacket(TP_LOGIN, LoginPayload(name, attr1, text2));
}

bool TalkPeer::sendStatus(uint8_t state1, uint8_t state2)
{
    return sendPacket(TP_STATUS, { state1, state2 });
}

bool TalkPeer::sendChat(const std::string& text)
{
    std::vector<uint8_t> payload(text.begin(), text.end());
    payload.push_back(0);
    return sendPacket(TP_CHAT, payload);
}

bool TalkPeer::sendPrivate(const std::string& recipient, const std::string& text)
{
    // The layout is recipient, zero, text, zero: "BOB" and "hi" make 7 bytes.
    std::vector<uint8_t> payload(recipient.begin(), recipient.end());
    payload.push_back(0);
    payload.insert(payload.end(), text.begin(), text.end());
    payload.push_back(0);
    return sendPacket(TP_PRIVATE, payload);
}

bool TalkPeer::fill(size_t wanted, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes already buffered are checked before the connection's state, so packets that came
    // before a close can still be received.
    while (m_buffer.size() - m_start < wanted) {
        if (m_ended || m_socket < 0)
            return false;
        pollfd entry { m_socket, POLLIN, 0 };
        // A time-out leaves m_ended unset, which is how quietFor() tells silence from a closed
        // connection.
        if (poll(&entry, 1, msLeft(deadline)) <= 0)
            return false;
        uint8_t chunk[65536];
        // One read may bring several packets or part of one; what is beyond the wanted bytes waits
        // for later calls.
        const ssize_t count = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (count <= 0) {
            m_ended = true;
            return false;
        }
        m_buffer.insert(m_buffer.end(), chunk, chunk + count);
    }
    return true;
}

std::optional<RawPacket> TalkPeer::receive(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!fill(TALK_HEADER_SIZE, timeoutMs))
        return std::nullopt;
    const WireHeader header = WireDecodeHeader(
        std::span<const uint8_t, TALK_HEADER_SIZE>(m_buffer.data() + m_start, TALK_HEADER_SIZE));
    // Both waits share one deadline. On a time-out m_start has not moved, so a packet that is only
    // partly here is kept for the next call.
    if (!fill(TALK_HEADER_SIZE + header.length, msLeft(deadline)))
        return std::nullopt;
    RawPacket packet;
    packet.type = header.type;
    // Taken only after the second fill(), whose insert may move the buffer and leave earlier
    // iterators dangling.
    const auto begin = m_buffer.begin() + static_cast<long>(m_start);
    packet.payload.assign(
        begin + TALK_HEADER_SIZE, begin + static_cast<long>(TALK_HEADER_SIZE + header.length));
    m_start += TALK_HEADER_SIZE + header.length;
    // What has been taken is let go in large pieces, so a long run of small packets costs no more
    // than reading them.
    if (m_start >= 65536 || m_start == m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(m_start));
        m_start = 0;
    }
    return packet;
}

std::optional<RawPacket> TalkPeer::expect(uint8_t type, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::optional<RawPacket> packet = receive(msLeft(deadline));
        // A time-out or a closed connection returns nothing without recording a failure, so the
        // caller has to check the result.
        if (!packet || packet->type == type)
            return packet;
        if (packet->type != TP_KEEPALIVE) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            std::fprintf(stderr, "expected packet type %d, got %d\n", type, packet->type);
            return std::nullopt;
        }
    }
}

std::vector<RawPacket> TalkPeer::receiveUntil(uint8_t type, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<RawPacket> packets;
    for (;;) {
        std::optional<RawPacket> packet = receive(msLeft(deadline));
        // The list may therefore end without the wanted type; callers look at its last packet to
        // know.
        if (!packet)
            return packets;
        if (packet->type == TP_KEEPALIVE)
            continue;
        packets.push_back(*packet);
        if (packet->type == type)
            return packets;
    }
}

bool TalkPeer::closedWithin(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_ended) {
        if (msLeft(deadline) == 0)
            return false;
        // Emptying the buffer makes fill(1) wait for new bytes. With leftovers in it fill(1) would
        // succeed at once, and the end of the stream would not be read.
        m_buffer.clear();
        m_start = 0;
        fill(1, msLeft(deadline));
    }
    return true;
}

bool TalkPeer::quietFor(int quietMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(quietMs);
    for (;;) {
        std::optional<RawPacket> packet = receive(msLeft(deadline));
        // receive() returns nothing for silence, a close and an unfinished packet alike. Only
        // silence counts as quiet, so the other two are ruled out here.
        if (!packet)
            return !m_ended && m_buffer.size() == m_start;
        if (packet->type != TP_KEEPALIVE)
            return false;
    }
}

std::optional<std::vector<RawPacket>> LogIn(TalkPeer& peer, const std::string& name, const char* localAddress)
{
    // A peer that is already connected is used as it is, so a test can first choose its own
    // address or receive buffer; localAddress is then ignored.
    if (peer.socket() < 0 && !peer.connect(CLIENT_PORT, localAddress))
        return std::nullopt;
    if (!peer.sendLogin(name) || !peer.sendPacket(TP_HELLO, { 3, 0, 0 }))
        return std::nullopt;
    std::vector<RawPacket> packets = peer.receiveUntil(TP_VERSION_OK);
    if (packets.empty() || packets.back().type != TP_VERSION_OK)
        return std::nullopt;
    // The version reply only marks the end, so an empty list means the login brought nothing.
    packets.pop_back();
    return packets;
}
