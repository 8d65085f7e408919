// EchoSession.h: the network half of the echo server. EchoAcceptThread accepts callers on the
// listener; each caller becomes a CallSession served by a SessionThread, which owns the
// session's resources, and a CallHandlerThread, which answers the call and sends the caller's
// audio, video and text back through a StreamChannel (whose pump is the session's third thread).
//
// Threads: the accept thread touches only the listener and new sockets. The session thread
// touches its session only before its handler starts and after it has ended; in between the
// handler is the only thread that queues or dequeues. queueLock still guards every queue change.
// Lock order: queueLock is held while a header is written to the channel, so queueLock comes
// before the channel's writeLock and outLock.
#ifndef ECHOSESSION_H
#define ECHOSESSION_H

#include "CallWire.h"
#include "Mutex.h"
#include "Worker.h"

#include <atomic>
#include <chrono>
#include <cstdint>

constexpr uint16_t ECHO_PORT = 1777;
// While this many messages wait for output, the handler takes no input, so a caller that sends
// faster than its echoes leave is slowed by flow control instead of growing the queue.
constexpr int32_t QUEUE_PAUSE = 10;
// A body above this ends the session: with QUEUE_PAUSE it bounds what one caller makes us hold.
constexpr uint32_t CALL_BODY_LIMIT = 1024 * 1024;
// Bodies move through the channel in pieces of at most this much, a size the channel's input
// buffer can always offer (it compacts once its reader passes 24576 of its 32768 bytes).
constexpr uint32_t CALL_BODY_PIECE = 8192;
constexpr ULONG ECHO_IDLE_WAIT = 50;
constexpr ULONG ECHO_ACCEPT_WAIT = 250;
constexpr ULONG ECHO_SESSION_GRACE = 250;
constexpr ULONG ECHO_SESSION_OPEN_WAIT = 1000;
// A connection whose caller has not completed a first message this long after it was accepted
// is dropped: a real caller sends its hello at once.
using EchoClock = std::chrono::steady_clock;
constexpr EchoClock::duration ECHO_FIRST_MESSAGE_LIMIT = std::chrono::seconds(30);
constexpr ULONG ECHO_THREAD_STACK = 32768;
// Send and receive buffer of every accepted socket: big enough that a 64 KiB loopback segment
// and the peer's delayed acknowledgements never stall a transfer, small enough to bound memory.
constexpr ULONG ECHO_SOCKET_BUFFER = 65536;
constexpr ULONG ECHO_LINGER_SECONDS = 15;
constexpr LONG ECHO_ACCEPT_STOP_WAIT = 1000;
// Callers may arrive by the hundred at once; a short accept queue would turn them away.
constexpr int ECHO_ACCEPT_BACKLOG = 256;

// The server's process-wide state. Start-up sets the listener and the switches before the accept
// thread runs; acceptEnabled is set once start-up has succeeded.
struct EchoServer {
    WORKER acceptWorker;   // first, so the accept thread's argument begins with its WORKER
    int listener = -1;
    // Ends the accept thread's wait: posted to stop it, and by every call that ends while it is
    // out of handles.
    int acceptWake = -1;
    // Posted by a new call once its channel is open or could not be: the accept thread waits
    // for it (at most ECHO_SESSION_OPEN_WAIT) before it accepts the next.
    HEV sessionOpened = NULLHANDLE;
    std::atomic<bool> acceptEnabled = false;
    std::atomic<bool> outOfHandles = false;   // accept found no handle; logged once until it does
    std::atomic<bool> echoAudio = true, echoVideo = true, echoText = true;
};

// One outbound message waiting in a session's queue; it owns its body (malloc'd, none when the
// length is 0) until the body was written to the channel or the session ends.
struct QueueEntry {
    uint8_t type = 0;
    uint8_t aux = 0;
    uint32_t length = 0;
    uint8_t* body = nullptr;
};

struct CallSession {
    const EchoServer* server = nullptr;
    int socket = -1;
    Mutex queueLock;
    QueueEntry* queue GUARDED_BY(queueLock) = nullptr;   // oldest first, one entry per message
    std::atomic<int32_t> queueCount = 0;   // changed under queueLock; the handler reads it without
    CallRecord callRecord;                 // the caller's last CP_CALL
    EchoClock::time_point acceptedAt;
};

// Network start-up: sockets, the listener on port (each failure logged through LogStatus), and
// the accept thread. True when the listener is open, even if the thread could not be started
// (the server then accepts nothing); false after a line was logged. Accepting still waits for
// acceptEnabled.
bool EchoStartNetwork(EchoServer& server, uint16_t port);
// Stops the accept thread (waiting at most a second) and closes the listener.
void EchoStopNetwork(EchoServer& server);

// The accept loop; argument: the EchoServer. Runs until its acceptWorker is asked to stop or
// accept fails for good. Waits for a pending connection or a stop request; when accept runs out
// of handles it logs that once, waits for a call to end, and logs again once it accepts.
void EchoAcceptThread(void* argument);

// Appends one message to the session's queue and takes ownership of the body (a malloc'd block,
// or null with length 0). Drops the message (freeing the body) when the queue cannot grow; does
// nothing when the body is null with a non-zero length. Never waits on the network.
void QueueMessage(CallSession& session, uint8_t type, uint8_t aux, uint32_t length, uint8_t* body);

// What the dispatcher remembers of a call between messages.
struct CallDispatchState {
    bool refused = false;   // the caller refused our version: everything it sends is dropped
};

enum class CallVerdict { GoOn, End };

// Acts on one complete message from the caller: answers a hello or a call, queues an echo of
// audio, video and text while its switch is on, and drops everything else. Takes ownership of
// body (malloc'd, null when the length is 0): queued again or freed. End when the caller hung
// up. Called by the session's handler only.
CallVerdict EchoDispatch(
    CallSession& session, CallDispatchState& state, const WireHeader& header, uint8_t* body);

// The session's owner thread; argument: a CallSession from the heap, which it frees at the end.
void SessionThread(void* argument);

#endif
