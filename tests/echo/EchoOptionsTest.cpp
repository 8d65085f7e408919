// EchoOptionsTest.cpp: which arguments switch which echo off.
#include "EchoOptions.h"

#include <gtest/gtest.h>

#include <vector>

// Runs each argument list through EchoReadOptions and compares the three switches with the row's
// expected values. An option counts only as a whole argument with its hyphen, in any case, and
// arguments that match none change nothing.
TEST(EchoOptions, WholeArgumentsInAnyCaseSwitchEchoesOff)
{
    struct Case {
        const char* why;
        std::vector<const char*> argv;
        bool audio, video, text;
    };
    // The scan starts at argv[0], which is why a lone "-noaudio" in the program name's place turns
    // audio off.
    const Case cases[] = {
        { "no options", { "vlecho" }, true, true, true },
        { "each option once", { "vlecho", "-noaudio", "-novideo", "-notext" }, false, false, false },
        { "capitals", { "vlecho", "-NOVIDEO" }, true, false, true },
        { "mixed case, repeated", { "vlecho", "-NoText", "-notext" }, true, true, false },
        { "without the hyphen", { "vlecho", "noaudio", "novideo" }, true, true, true },
        { "an argument that only begins with an option", { "vlecho", "-noaudiox", "-notext=1" }, true, true,
            true },
        { "the program name counts as an argument", { "-noaudio" }, false, true, true },
        { "other arguments are ignored", { "vlecho", "-min", "host", "-novideo" }, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new server for each row keeps a switch turned off by one row from reaching the next.
        EchoServer server;
        EchoReadOptions(static_cast<int>(c.argv.size()), c.argv.data(), server);
        EXPECT_EQ(server.echoAudio.load(), c.audio);
        EXPECT_EQ(server.echoVideo.load(), c.video);
        EXPECT_EQ(server.echoText.load(), c.text);
    }
}
