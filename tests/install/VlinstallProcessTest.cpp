// vlinstall as a process, headless: it waits for Install, and a closing signal ends it the way
// the window list's Close does, with the program's exit value 1.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdlib.h>
#include <sys/wait.h>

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
