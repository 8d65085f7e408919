// TalkLinkFuzzHarness.h: what a link's bytes reach, driven without the network loop: the packet
// reader and the link dispatcher with the routing and people lists behind it, on a server of two
// links and one client whose sockets never connect. Shared by the libFuzzer target and the test
// that writes its seed corpus and runs every seed.
#ifndef TALKLINKFUZZHARNESS_H
#define TALKLINKFUZZHARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs one input: chunks of [link 0-1][count][count bytes], each fed to that link's packet reader.
// A link that is removed is replaced by a fresh one for the chunks after. Everything is torn down
// at the end. The number of packets that reached the dispatcher.
size_t TalkLinkFuzzRun(const uint8_t* data, size_t size);

struct TalkLinkFuzzSeed {
    std::string name;
    std::vector<uint8_t> input;
    size_t packets;   // complete packets in it
};

// Inputs that say hello, report people (twice over, in both cases of letters, past the field
// widths), change and end them, chat, write privately across the links, send packets of wrong
// sizes and unknown types, and shut a link down.
std::vector<TalkLinkFuzzSeed> TalkLinkFuzzSeeds();

#endif
