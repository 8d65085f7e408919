// libFuzzer target: any bytes as a caller's stream, arriving in pieces of a pattern the input
// picks, through a whole session (channel, reassembly, dispatch, queue). The session must send
// exactly what the protocol makes of those bytes, end when the caller ends, and never crash.
#include "EchoLog.h"
#include "EchoStreamHarness.h"

#include <cstdio>
#include <cstdlib>

namespace {

void dropLine(char* line) { std::free(line); }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EchoSetLogSink(dropLine);
    std::string fault = EchoStreamCheck({ data, size });
    if (!fault.empty()) {
        std::fprintf(stderr, "echo stream: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
