// EchoStreamHarness.h: one call session run in this process over a connected socket pair, fed
// a caller's bytes in pieces of a chosen pattern, with everything it sends back read and held
// against what the call protocol says it must send: the reassembly of messages from the socket,
// the echoes and the replies, in order and byte for byte. The fuzz target and the tests share it.
#ifndef ECHOSTREAMHARNESS_H
#define ECHOSTREAMHARNESS_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// input[0]: the echo switches (bit 0 audio, 1 video, 2 text); input[1]: the piece pattern the
// caller's bytes arrive in (0: all at once); the rest: the caller's bytes. Returns "" when the
// session sent what it must, else what went wrong. Inputs shorter than two bytes pass.
std::string EchoStreamCheck(std::span<const uint8_t> input);

// The seed streams of the fuzz target: a call, media of every kind, bodies across the channel's
// pieces, a refused version, hostile lengths, unknown types, an end with echoes queued.
std::vector<std::vector<uint8_t>> EchoStreamSeeds();

#endif
