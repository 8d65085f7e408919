// PlainSocketPair.h: a connected pair of TCP sockets on 127.0.0.1 with a port the system picks.
// The near end goes to the code under test; the test drives the far end with plain calls.
#ifndef PLAINSOCKETPAIR_H
#define PLAINSOCKETPAIR_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct PlainSocketPair {
    PlainSocketPair() = default;
    PlainSocketPair(const PlainSocketPair&) = delete;
    PlainSocketPair& operator=(const PlainSocketPair&) = delete;
    ~PlainSocketPair();

    bool open();
    void sendFar(const std::vector<uint8_t>& bytes);
    // Reads exactly count bytes at the far end (fewer if the connection ends first).
    std::vector<uint8_t> receiveFar(size_t count);
    void closeFar();
    // Closes the far end with a reset, as a caller that vanishes does.
    void resetFar();
    void closeNear();
    // Small send buffer at the near end and receive buffer at the far end.
    void shrinkBuffers(int bytes);

    int near = -1;
    int far = -1;
};

#endif
