// TalkPeer.h: what the talk server tests stand on, beside the shared test support: a talk server
// as a child process in the test's network namespace (the real program, or the server core forked
// with a shorter pacing) and a raw-socket peer that speaks the talk protocol byte by byte.
#ifndef TALKPEER_H
#define TALKPEER_H

#include "ChildProcess.h"
#include "TalkWire.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Caps TCP socket buffers in this namespace at 64 KiB, so a peer that does not read fills the
// server's socket after a few packets instead of after megabytes.
bool LimitSocketBuffers();

struct RawPacket {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    std::string text() const;   // the payload up to its first zero
};

// A talk server child process with its standard output read line by line.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    // The notice file the server finds in its working directory; before start.
    void setNoticeFile(const std::string& contents);
    // Runs the vltalk program with these arguments, headless or on the X display named.
    bool start(const std::vector<std::string>& arguments = {}, const std::string& display = "");
    // Forks and runs body in the child (its working directory and standard output set up as for
    // the program); body's result is the child's exit status.
    bool startForked(const std::function<int()>& body);
    // Waits until the client port accepts connections.
    bool waitUntilListening(int timeoutMs = 10000);
    // Waits for a log line containing text; lines seen so far count.
    bool waitForLine(const std::string& text, int timeoutMs = 10000);
    bool hasLine(const std::string& text);
    std::vector<std::string> lines();
    // Sends a signal and waits for the exit; the exit status, or -1.
    int stop(int signal, int timeoutMs = 15000);
    // Waits for the exit without asking for it; the exit status, or -1.
    int waitForExit(int timeoutMs = 15000);
    int pid() const { return m_child.pid(); }

private:
    bool prepare();
    void readAvailable();
    ChildProcess m_child;
    std::string m_directory;
};

// A client or link peer on a raw socket.
class TalkPeer {
public:
    TalkPeer() = default;
    TalkPeer(TalkPeer&& other) noexcept;
    TalkPeer(const TalkPeer&) = delete;
    TalkPeer& operator=(const TalkPeer&) = delete;
    ~TalkPeer();

    // Connects from localAddress (any loopback address) to port on 127.0.0.1. receiveBuffer > 0
    // shrinks the socket's receive buffer before connecting.
    bool connect(uint16_t port = CLIENT_PORT, const char* localAddress = "127.0.0.1", int receiveBuffer = 0);
    bool sendRaw(const std::vector<uint8_t>& bytes);
    bool sendPacket(uint8_t type, const std::vector<uint8_t>& payload = {});
    bool sendLogin(const std::string& name, uint8_t attr1 = 1, const std::string& text2 = "second text");
    bool sendStatus(uint8_t state1, uint8_t state2);
    bool sendChat(const std::string& text);
    bool sendPrivate(const std::string& recipient, const std::string& text);

    // The next packet within timeoutMs; nothing on time-out or when the connection ended.
    std::optional<RawPacket> receive(int timeoutMs = 5000);
    // The next packet of this type, skipping keep-alives; others in between fail the wait.
    std::optional<RawPacket> expect(uint8_t type, int timeoutMs = 5000);
    // Packets until the next of this type (that one included), keep-alives left out.
    std::vector<RawPacket> receiveUntil(uint8_t type, int timeoutMs = 5000);
    // True when the server closes the connection within timeoutMs (packets before it are dropped).
    bool closedWithin(int timeoutMs);
    // True when nothing but keep-alives arrives for quietMs.
    bool quietFor(int quietMs);
    int socket() const { return m_socket; }
    void close();

private:
    bool fill(size_t wanted, int timeoutMs);
    int m_socket = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;   // where the next packet begins in m_buffer
    bool m_ended = false;
};

// A login payload with the given name, attr1 and text2; the other fields are fixed test values.
std::vector<uint8_t> LoginPayload(
    const std::string& name, uint8_t attr1 = 1, const std::string& text2 = "second text");

// Connects, logs in and waits until the login has been handled: a hello sent after it is answered
// only once everything the login queued (people, notices) has arrived. Those packets are returned.
std::optional<std::vector<RawPacket>> LogIn(
    TalkPeer& peer, const std::string& name, const char* localAddress = "127.0.0.1");

#endif
