// EchoServerUnderTest.h: an echo server for the tests to call, with its status log captured.
#ifndef ECHOSERVERUNDERTEST_H
#define ECHOSERVERUNDERTEST_H

#include <cstdint>
#include <string>
#include <vector>

class EchoServerUnderTest {
public:
    // Starts a server with these command-line options; true once it accepts calls.
    bool start(const std::vector<std::string>& options);
    uint16_t port() const { return m_port; }
    // True when a status-log line containing text shows within the time limit.
    bool waitForLogLine(const std::string& text, int timeoutMs = 5000);

private:
    uint16_t m_port = 0;
};

#endif
