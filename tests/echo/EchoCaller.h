// EchoCaller.h: a caller of the echo server for tests, over a plain blocking TCP socket of its
// own: it sends framed messages or raw bytes and reads messages back within a time limit.
#ifndef ECHOCALLER_H
#define ECHOCALLER_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CallMessage {
    uint8_t type = 0;
    uint8_t aux = 0;
    std::vector<uint8_t> body;
};

class EchoCaller {
public:
    EchoCaller() = default;
    EchoCaller(const EchoCaller&) = delete;
    EchoCaller& operator=(const EchoCaller&) = delete;
    ~EchoCaller() { close(); }

    // Connects to 127.0.0.1:port, retrying while nothing listens yet, for up to timeoutMs.
    bool connectTo(uint16_t port, int timeoutMs = 5000);
    bool send(uint8_t type, uint8_t aux, const std::vector<uint8_t>& body = {});
    bool sendRaw(std::span<const uint8_t> bytes);
    // The next whole message, or nothing when the time ran out or the connection ended first.
    std::optional<CallMessage> receive(int timeoutMs = 5000);
    // True when the server closes the connection (end of stream or reset) within the time
    // limit; messages that arrive first are kept and returned by receive.
    bool waitForClose(int timeoutMs = 5000);
    void close();
    int socket() const { return m_socket; }

    // Answers the greeting: CP_HELLO 3.0.0, then CP_CALL as the given name; reads the four
    // replies. True when they came in the order the protocol fixes.
    bool placeCall(const std::string& name = "tester");

private:
    bool fill(size_t count, int timeoutMs);
    int m_socket = -1;
    std::vector<uint8_t> m_pending;   // bytes received but not yet returned as a message
    bool m_ended = false;
};

// One framed message as it goes on the wire; messages joined end to end go out in one write.
std::vector<uint8_t> CallMessageBytes(uint8_t type, uint8_t aux, const std::vector<uint8_t>& body = {});

// A body of count bytes of a pattern that differs with seed, so swapped bodies show.
std::vector<uint8_t> CallPattern(size_t count, uint8_t seed);

#endif
