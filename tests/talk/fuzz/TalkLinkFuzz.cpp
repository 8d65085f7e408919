// A libFuzzer target for what a link's bytes reach: the packet reader, the link dispatcher, the
// people lists and the routing behind them (TalkLinkFuzzHarness.h). The seed corpus is written by
// the talk tests into the build tree's fuzz/talk_link_corpus.
#include "TalkLinkFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TalkLinkFuzzRun(data, size);
    return 0;
}
