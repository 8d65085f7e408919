// ChildProcess.h: a program or a forked function run as a child of the test, with its standard
// output read back line by line (see TestSupport.h). Its standard error stays the test's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs arguments[0] (searched in PATH when it has no "/") with the arguments; a program that
    // cannot start ends with exit status 127.
    bool start(const std::vector<std::string>& arguments);
    // Runs body in a forked copy of the test process, which then ends with body's result.
    // Fork while the test has one thread; body reports through Say.
    bool startFunction(const std::function<int()>& body);
    // In a child started by startFunction: writes one line to the standard output at once.
    static void Say(const std::string& line);

    // The next line of output without its line feed; nullopt at time-out or end of output.
    std::optional<std::string> readLine(int timeoutMs);
    // Reads until a line contains text; false at time-out or end of output.
    bool waitForLine(const std::string& text, int timeoutMs);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return m_lines; }

    bool signal(int signalNumber);
    // The child's wait status once it has ended within timeoutMs; nullopt while it runs.
    std::optional<int> wait(int timeoutMs);
    pid_t pid() const { return m_pid; }

private:
    bool begin(const std::function<void()>& inChild);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
    std::optional<int> m_status;
};
