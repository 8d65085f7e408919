// EchoServerUnderTest.cpp: starting, watching and stopping the program under test.
#include "EchoServerUnderTest.h"

#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <csignal>

bool EchoServerUnderTest::enterNetwork()
{
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        ADD_FAILURE() << "no network namespace: " << why;
        return false;
    }
    return true;
}

bool EchoServerUnderTest::start(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command { VLECHO_PATH };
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
