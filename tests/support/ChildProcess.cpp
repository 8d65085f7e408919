// ChildProcess.cpp: fork, a pipe for standard output, poll for lines and waitpid for the end.
// Waiting here is real time (not DosSleep), so a test may record its own sleeps meanwhile.
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting without end. Part of a
// millisecond counts as 0.
int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}

// Kills a child that is still running and collects it, so that no zombie stays behind. Once
// m_status is set the pid is free for reuse, and a signal could hit another process.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        int status;
        while (waitpid(m_pid, &status, 0) == -1 && errno == EINTR) { }
    }
    if (m_output != -1)
        close(m_output);
}

// Only the parent returns from a successful call. The child runs inChild, which replaces the
// program or exits; if it comes back, the child ends with 127.
bool ChildProcess::begin(const std::function<void()>& inChild)
{
    int pipeEnds[2];
    // An object runs one child in its life. O_CLOEXEC closes both pipe ends when a program is
    // started, while the copy dup2 makes on standard output stays open.
    if (m_pid > 0 || pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    // Text still in the stdio buffers would be copied by fork and could be printed twice.
    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == -1) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        // A child outlives no test: it goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then the signal would never come.
        if (getppid() != parent)
            _exit(127);
        dup2(pipeEnds[1], STDOUT_FILENO);
        inChild();
        _exit(127);
    }
    // While the parent holds a writing end itself, read would never report the end of the output.
    close(pipeEnds[1]);
    m_pid = pid;
    m_output = pipeEnds[0];
    return true;
}

bool ChildProcess::start(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execvp returns only on failure, and begin then ends the child with 127. The pointers in argv
    // stay valid, since arguments outlives the call.
    return begin([&argv] { execvp(argv[0], argv.data()); });
}

bool ChildProcess::startFunction(const std::function<int()>& body)
{
    return begin([&body] {
        int result = body();
        // _exit does not flush stdio, so what body printed would be lost without this.
        fflush(nullptr);
        _exit(result);
    });
}

void ChildProcess::Say(const std::string& line)
{
    std::string text = line + "\n";
    const char* position = text.data();
    size_t remaining = text.size();
    while (remaining > 0) {
        // write may take only part of the text: after 4 of 10 bytes the loop goes on with the
        // other 6.
        ssize_t written = write(STDOUT_FILENO, position, remaining);
        if (written <= 0 && errno != EINTR)
            return;
        if (written > 0) {
            position += written;
            remaining -= static_cast<size_t>(written);
        }
    }
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs)
{
    // Set once, so that interruptions and partial lines do not lengthen the wait.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looks at what is already here before polling: if one read brings two lines, the second
        // call returns at once.
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            m_lines.push_back(line);
            return line;
        }
        if (m_output == -1)
            return std::nullopt;
        pollfd entry { m_output, POLLIN, 0 };
        int ready = poll(&entry, 1, millisecondsLeft(deadline));
        if (ready == -1 && errno == EINTR)
            continue;
        // At a time-out an unfinished line stays in m_pending and is completed by a later call.
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t count = read(m_output, buffer, sizeof buffer);
        if (count == -1 && errno == EINTR)
            continue;
        // At the end of output a rest such as abc gets a line feed and is returned by the next
        // turn of the loop; the call after that gives nullopt.
        if (count <= 0) {
            close(m_output);
            m_output = -1;
            if (m_pending.empty())
                return std::nullopt;
            m_pending += '\n';   // a last line without its line feed
            continue;
        }
        m_pending.append(buffer, static_cast<size_t>(count));
    }
}

bool ChildProcess::waitForLine(const std::string& text, int timeoutMs)
{
    // One deadline covers all lines, and each readLine gets only the time left. Lines without the
    // text are consumed but remain in lines().
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::optional<std::string> line = readLine(millisecondsLeft(deadline)))
        if (line->find(text) != std::string::npos)
            return true;
    return false;
}

bool ChildProcess::signal(int signalNumber)
{
    return m_pid > 0 && !m_status && kill(m_pid, signalNumber) == 0;
}

std::optional<int> ChildProcess::wait(int timeoutMs)
{
    // A child can be collected only once, so later calls return the remembered status. It is empty
    // if nothing was started.
    if (m_pid <= 0 || m_status)
        return m_status;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status;
        // waitpid has no time-out of its own, so it is asked without blocking every 5 ms, and at
        // least once even when timeoutMs is 0.
        pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            m_status = status;
            return m_status;
        }
        if (ended == -1 && errno != EINTR)
            return std::nullopt;
        if (millisecondsLeft(deadline) == 0)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
