// The link dispatcher's fuzz harness run on its seeds in the ordinary build: every seed reaches the
// dispatcher packet by packet and leaves nothing behind, and the seeds are written out as the
// fuzz target's corpus (fuzz/talk_link_corpus in the build tree).
#include "TalkServer.h"
#include "fuzz/TalkLinkFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(TalkLinkFuzz, SeedsReachTheDispatcherWholeAndBecomeTheCorpus)
{
    const std::filesystem::path corpus = TALK_LINK_CORPUS_DIR;
    std::filesystem::create_directories(corpus);
    for (const TalkLinkFuzzSeed& seed : TalkLinkFuzzSeeds()) {
        SCOPED_TRACE(seed.name);
        EXPECT_EQ(TalkLinkFuzzRun(seed.input.data(), seed.input.size()), seed.packets);
        EXPECT_EQ(talkServer.links.count(), 0u);
        EXPECT_EQ(talkServer.clients.count(), 0u);
        std::ofstream file(corpus / seed.name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(seed.input.data()),
            static_cast<std::streamsize>(seed.input.size()));
        EXPECT_TRUE(file.good());
    }
}
