// EchoServerUnderTest.h: the vlecho program run as a child of the test in the test's own network
// namespace, on its real port, with its status log read from its standard output.
#ifndef ECHOSERVERUNDERTEST_H
#define ECHOSERVERUNDERTEST_H

#include "ChildProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What vlecho ends with after an ordered close (a sanitizer report or a crash ends it otherwise).
constexpr int ECHO_EXIT_VALUE = 1;

class EchoServerUnderTest {
public:
    // Moves the test into a network namespace of its own; call it first, while the test has
    // one thread. Every server the test starts afterwards runs in it.
    static bool enterNetwork();
    // Starts vlecho with these arguments; with handleLimit, under that limit on open handles
    // (soft and hard alike, so the program cannot raise it).
    bool start(const std::vector<std::string>& arguments, int handleLimit = 0);
    uint16_t port() const { return 1777; }
    // True when a status-log line containing text has shown within the time limit.
    bool waitForLogLine(const std::string& text, int timeoutMs = 5000);
    const std::vector<std::string>& logLines() const { return m_child.lines(); }
    // Asks the program to close as the window list would, and returns its wait status.
    std::optional<int> stop(int timeoutMs = 10000);
    bool running() { return m_child.pid() > 0 && !m_ended && !m_child.wait(0); }

private:
    ChildProcess m_child;
    bool m_ended = false;
};

#endif
