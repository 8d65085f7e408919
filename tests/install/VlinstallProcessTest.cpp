// vlinstall as a process, headless: it waits for Install, and a closing signal ends it the way
// the window list's Close does, with the program's exit value 1.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

// True once the process catches the signal (its bit in SigCgt of /proc/PID/status): sent any
// sooner, on a slow start, the signal would kill the program instead of closing it.
bool catchesWithin(pid_t pid, int signalNumber, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0
                && (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1) & 1) != 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}   // namespace

TEST(Vlinstall, AClosingSignalEndsTheWaitingProgram)
{
    std::string scratch = testing::TempDir() + "vl-vlinstall-XXXXXX";
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    unsetenv("DISPLAY");
    setenv("VANTOREL_DRIVE_C", (scratch + "/c").c_str(), 1);
    setenv("HOME", scratch.c_str(), 1);

    for (int closing : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(closing);
        ChildProcess program;
        ASSERT_TRUE(program.startFunction([&] {
            if (chdir(scratch.c_str()) != 0)
                return 2;
            execl(VLINSTALL_PATH, "vlinstall", static_cast<char*>(nullptr));
            return 3;
        }));
        ASSERT_TRUE(catchesWithin(program.pid(), closing, 10000));
        EXPECT_FALSE(program.wait(500).has_value());   // nothing ends it until it is told to
        ASSERT_TRUE(program.signal(closing));
        std::optional<int> status = program.wait(10000);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_TRUE(program.lines().empty());
    }
    std::filesystem::remove_all(scratch);
}
