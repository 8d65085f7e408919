// The child-process helper that server tests start their servers with.
#include "ChildProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

// Runs real processes to check that ChildProcess hands back output line by line, delivers signals
// and reports how the child ended. Each case starts a child, reads what it prints and then reaps
// it with wait(). The value inside wait()'s optional is a raw wait status, so WIFEXITED and
// WEXITSTATUS take it apart.
TEST(ChildProcess, ProgramOutputComesBackLineByLineAndSignalsReachIt)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(
        { "sh", "-c", "trap 'echo got TERM; exit 3' TERM; echo ready; while :; do sleep 0.05; done" }));
    // The shell prints ready only after its trap is set. Without this wait SIGTERM could arrive
    // first and kill the shell by its default action.
    ASSERT_TRUE(child.waitForLine("ready", 10000));
    ASSERT_TRUE(child.signal(SIGTERM));
    EXPECT_TRUE(child.waitForLine("got TERM", 10000));
    std::optional<int> status = child.wait(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    EXPECT_EQ(child.lines(), (std::vector<std::string> { "ready", "got TERM" }));
    EXPECT_FALSE(child.signal(SIGTERM)) << "nothing left to signal";
}

TEST(ChildProcess, ALastLineWithoutLineFeedAndTheEndOfOutputAreSeen)
{
    ChildProcess child;
    // The doubled backslash passes a backslash and an n to printf, which makes the line feed
    // itself.
    ASSERT_TRUE(child.start({ "printf", "one\\ntwo" }));
    EXPECT_EQ(child.readLine(10000), std::optional<std::string>("one"));
    EXPECT_EQ(child.readLine(10000), std::optional<std::string>("two"));
    EXPECT_EQ(child.readLine(10000), std::nullopt);
    EXPECT_FALSE(child.waitForLine("three", 100));
    ASSERT_TRUE(child.wait(10000).has_value());
}

TEST(ChildProcess, AFunctionRunsInAForkedCopyAndEndsWithItsResult)
{
    ChildProcess child;
    ASSERT_TRUE(child.startFunction([] {
        ChildProcess::Say("from the copy");
        return 7;
    }));
    EXPECT_EQ(child.readLine(10000), std::optional<std::string>("from the copy"));
    std::optional<int> status = child.wait(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 7);

    ChildProcess missing;
    // start() is expected to succeed even for this path; the failure shows only in the exit
    // status.
    ASSERT_TRUE(missing.start({ "/nonexistent/program" }));
    status = missing.wait(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 127) << "a program that cannot start ends with 127";
}
