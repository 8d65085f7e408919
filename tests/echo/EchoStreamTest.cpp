// EchoStreamTest.cpp: whole call sessions over a socket pair, fed the fuzz target's seed streams
// in several piece patterns; the seeds are written out as the fuzz target's corpus.
#include "EchoStreamHarness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

TEST(EchoStream, SeedStreamsAreReassembledAndAnsweredByteForByteInAnyPieces)
{
    std::vector<std::vector<uint8_t>> seeds = EchoStreamSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        for (uint8_t pattern : { uint8_t(0), uint8_t(1), seeds[i][1], uint8_t(251) }) {
            SCOPED_TRACE("seed " + std::to_string(i) + ", pieces " + std::to_string(pattern));
            std::vector<uint8_t> input = seeds[i];
            input[1] = pattern;
            EXPECT_EQ(EchoStreamCheck(input), "");
        }
    }
    std::filesystem::path corpus = ECHO_STREAM_CORPUS;
    std::filesystem::create_directories(corpus);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream file(corpus / ("seed-" + std::to_string(i)), std::ios::binary);
        file.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
        EXPECT_TRUE(file.good());
    }
}
