// EchoServerUnderTest.cpp: starting, watching and stopping the program under test.
#include "EchoServerUnderTest.h"

#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

bool EchoServerUnderTest::enterNetwork()
{
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        ADD_FAILURE() << "no network namespace: " << why;
        return false;
    }
    return true;
}

bool EchoServerUnderTest::start(const std::vector<std::string>& arguments, int handleLimit)
{
    // Sanitizer reports end a program with 1 unless told otherwise, and 1 is also what an
    // ordered close ends with: give them numbers of their own in the child.
    setenv("ASAN_OPTIONS", "exitcode=86", 0);
    setenv("UBSAN_OPTIONS", "exitcode=87", 0);
    std::vector<std::string> command { VLECHO_PATH };
    if (handleLimit > 0)
        command = { "/bin/sh", "-c", "ulimit -n " + std::to_string(handleLimit) + " && exec \"$0\" \"$@\"",
            VLECHO_PATH };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return m_child.start(command);
}

bool EchoServerUnderTest::waitForLogLine(const std::string& text, int timeoutMs)
{
    for (const std::string& line : m_child.lines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return m_child.waitForLine(text, timeoutMs);
}

std::optional<int> EchoServerUnderTest::stop(int timeoutMs)
{
    m_child.signal(SIGTERM);
    std::optional<int> status = m_child.wait(timeoutMs);
    m_ended = status.has_value();
    return status;
}
