// EchoOptions.cpp: reading the three echo switches from the command line.
#include "EchoOptions.h"

#include <strings.h>

void EchoReadOptions(int argc, const char* const* argv, EchoServer& server)
{
    for (int i = 0; i < argc; ++i) {
        if (strcasecmp(argv[i], "-noaudio") == 0)
            server.echoAudio.store(false);
        else if (strcasecmp(argv[i], "-novideo") == 0)
            server.echoVideo.store(false);
        else if (strcasecmp(argv[i], "-notext") == 0)
            server.echoText.store(false);
    }
}
