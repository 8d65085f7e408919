// EchoServerUnderTest.cpp: the session engine on a listener of its own in this process.
#include "EchoServerUnderTest.h"

#include "EchoLog.h"
#include "EchoOptions.h"
#include "EchoSession.h"
#include "NetSocket.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex logLock;
std::condition_variable logChanged;
std::vector<std::string> logLines;

void captureLine(char* line)
{
    {
        std::lock_guard<std::mutex> hold(logLock);
        logLines.emplace_back(line);
    }
    std::free(line);
    logChanged.notify_all();
}

}

bool EchoServerUnderTest::start(const std::vector<std::string>& options)
{
    EchoSetLogSink(captureLine);
    // Sessions outlive the test body, so the server state lives as long as the process.
    static EchoServer server;
    std::vector<const char*> argv { "vlecho" };
    for (const std::string& option : options)
        argv.push_back(option.c_str());
    EchoReadOptions(static_cast<int>(argv.size()), argv.data(), server);
    if (!EchoStartNetwork(server, 0))
        return false;
    m_port = NetLocalPort(server.listener);
    server.acceptEnabled.store(true);
    return true;
}

bool EchoServerUnderTest::waitForLogLine(const std::string& text, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(logLock);
    return logChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& line : logLines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    });
}
