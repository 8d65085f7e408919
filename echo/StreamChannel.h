// StreamChannel.h: one connected socket served by a pump thread of its own. ChannelPump moves
// bytes between the socket and two 32768-byte buffers in chunks of up to 16384 bytes; the owner
// (the call handler) calls the Channel* functions below and never touches the socket.
//
// Threads: the owner calls every Channel* function; ChannelWrite may also be called by other
// threads at once. The pump is the only thread that calls send and recv on the socket, and it
// never holds a lock across either: it copies into or out of its private chunks first.
// Locks: writeLock, then outLock, where both are held; inLock is never held with another. The
// pump only tries outLock and inLock with a zero time-out and never takes writeLock.
// Unlocked reads: the positions are atomic 16-bit words changed only under their buffer's lock,
// so ChannelCanWrite, ChannelCanRead and ChannelDrained read them without it; a stale answer
// only delays the caller by one pass.
// Waiting: each side runs passes while they do something and then waits for work, with no
// time-out: the pump in os2_select on the socket (when the socket is what holds it up) and its
// wake-up handle, the owner on the event semaphore ownerWake. The owner posts the pump's
// wake-up handle after each change it makes while the pump has announced that it is about to
// wait (pumpIdle, set before the pump checks for work a last time; the owner reads it after its
// change, so one of the two always sees the other). The pump posts ownerWake whenever it has
// moved input, begun, failed or ended, and when it made room or sent the last byte while the
// owner waits for that (ownerRoomWanted, announced the same way as pumpIdle); the owner resets
// it after each wait, so a post made while it was busy ends its next wait at once.
// Buffer positions, for either direction:
//   0 ........ sent/read ........ fill ........ CHANNEL_BUFFER_SIZE
//   [ taken   | waiting to move   | free                           ]
// Both positions go back to 0 together whenever they meet.
#ifndef STREAMCHANNEL_H
#define STREAMCHANNEL_H

#include "Mutex.h"
#include "Worker.h"
#include "vlos2.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t CHANNEL_BUFFER_SIZE = 32768;
// The most the pump moves per socket call. Each send leaves at once as a segment of its own
// (the sockets are TCP_NODELAY), so the chunk is large enough that a busy call costs its caller
// one wake-up per several messages, not one per message.
constexpr uint32_t CHANNEL_CHUNK_SIZE = 16384;
// Once the owner has read past this point, the pump moves the unread bytes to the front.
constexpr uint32_t CHANNEL_COMPACT_AFTER = 24576;
constexpr ULONG CHANNEL_PUMP_STACK = 32768;
// ChannelIdleWait's room to wait for: everything sent.
constexpr uint32_t CHANNEL_WAIT_DRAINED = UINT32_MAX;

struct StreamChannel {
    WORKER worker;   // the pump's control record
    int socket = -1;
    int pumpWake = -1;            // wake-up handle in the pump's os2_select
    HEV ownerWake = NULLHANDLE;   // event semaphore the owner waits on
    // Set by the pump before it checks, one last time, whether it has work and then waits; the
    // owner wakes it after every change it makes while this is set, so no change is missed.
    std::atomic<bool> pumpIdle = false;
    // Set by the owner while it waits for room in outBuf (the count) or for the drain
    // (CHANNEL_WAIT_DRAINED); 0 while input is all it waits for.
    std::atomic<uint32_t> ownerRoomWanted = 0;

    Mutex writeLock ACQUIRED_BEFORE(outLock);   // one ChannelWrite lands contiguously
    Mutex outLock;
    uint8_t outBuf[CHANNEL_BUFFER_SIZE] GUARDED_BY(outLock) = {};
    std::atomic<uint16_t> outSent = 0, outFill = 0;   // changed under outLock, read without it
    std::atomic<bool> sending = false;   // the pump holds bytes taken from outBuf not yet all sent

    Mutex inLock;
    uint8_t inBuf[CHANNEL_BUFFER_SIZE] GUARDED_BY(inLock) = {};
    std::atomic<uint16_t> inRead = 0, inFill = 0;   // changed under inLock, read without it

    std::atomic<bool> failed = false;   // the connection closed or a socket or semaphore error

    // The pump's private chunks; only the pump thread touches them.
    uint8_t sendChunk[CHANNEL_CHUNK_SIZE] = {};
    uint32_t sendLength = 0, sendDone = 0;
    uint8_t receiveChunk[CHANNEL_CHUNK_SIZE] = {};
    uint32_t receiveLength = 0, receiveMoved = 0;
    // What the pump knows of the socket without asking it again: a receive that came back short
    // emptied it, a send that came back short filled it. os2_select tells when that changed.
    bool socketDrained = false, socketFull = false;
};

// Owned by the user of the channel. Every operation but ChannelOpen returns 0 (or false) at once
// when open is clear.
struct ChannelHandle {
    StreamChannel* channel = nullptr;
    std::atomic<bool> open = false;
};

// Makes the socket non-blocking, creates the locks and the wake-ups and starts the pump.
// 1 when the pump runs; 0 when a step failed, after everything made so far was released.
int ChannelOpen(ChannelHandle& handle, int socket);
// Stops the pump, waits for its end and frees the channel. Bytes not yet sent are dropped.
// Returns the socket, which the caller closes; 0 if the handle was not open.
int ChannelClose(ChannelHandle& handle);
// Whether a write wakes the pump: Later leaves it waiting, for bytes that the caller follows at
// once with a write that does (a header and its body leave together).
enum class ChannelWake { Now, Later };
// 1 when all bytes were placed in the output buffer, contiguously. A write that does not fit
// at once goes in pieces as the pump makes room (waking it whatever wake says); it gives up
// with 0 when the channel fails or is closed, so it never waits for ever.
int ChannelWrite(
    ChannelHandle& handle, const void* bytes, uint32_t count, ChannelWake wake = ChannelWake::Now);
// 1 when count bytes were taken from the input buffer. More than is there waits for it in
// pieces; 0 when the channel fails or is closed first.
int ChannelRead(ChannelHandle& handle, void* buffer, uint32_t count);
// True when count bytes fit behind the output buffer's fill at once (count < 32768 - fill).
bool ChannelCanWrite(ChannelHandle& handle, uint32_t count);
// True when at least count unread bytes wait in the input buffer.
bool ChannelCanRead(ChannelHandle& handle, uint32_t count);
// True when nothing is left to send.
bool ChannelDrained(ChannelHandle& handle);
bool ChannelFailed(ChannelHandle& handle);
int ChannelSocket(ChannelHandle& handle);
// The owner's idle wait: returns once the pump has moved input or the channel has failed since
// the owner last waited, once roomWanted bytes fit into the output buffer (when not 0; with
// CHANNEL_WAIT_DRAINED once everything was sent), or after milliseconds (SEM_INDEFINITE_WAIT:
// no limit). The owner only; the slow paths of ChannelWrite and ChannelRead use it too.
void ChannelIdleWait(ChannelHandle& handle, ULONG milliseconds, uint32_t roomWanted = 0);

#endif
