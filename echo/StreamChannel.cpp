// StreamChannel.cpp: the pump and the owner's operations. The pump follows one fixed pass:
// resets, compaction or input, then output; it waits only after a pass that did nothing.
#include "StreamChannel.h"

#include "NetSocket.h"
#include "vlsock.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

enum class Step { Idle, Worked, Failed };

// Sends one wake byte unless an earlier one is still waiting to be drained.
void channelWake(int wakeSocket, std::atomic<bool>& wakeSent)
{
    if (wakeSent.exchange(true))
        return;
    char byte = 0;
    send(wakeSocket, &byte, 1, 0);
}

// Empties the wake socket, then lets wakers send again. While the flag is still set no waker
// sends, so no byte can slip in after the drain and leave the flag set with nothing to read; a
// waker that found it set made its change before we clear it, so we see that change.
void channelDrainWake(int wakeSocket, std::atomic<bool>& wakeSent)
{
    char bytes[16];
    while (recv(wakeSocket, bytes, sizeof bytes, 0) > 0) { }
    wakeSent.store(false);
}

// Waits on the wake socket and, when given, on the channel's socket for reading or writing.
void channelWaitOn(
    int wakeSocket, std::atomic<bool>& wakeSent, int socket, bool forRead, bool forWrite, ULONG milliseconds)
{
    int handles[3];
    int reads = 0;
    handles[reads++] = wakeSocket;
    if (forRead)
        handles[reads++] = socket;
    int writes = 0;
    if (forWrite)
        handles[reads + writes++] = socket;
    if (os2_select(handles, reads, writes, 0, static_cast<long>(milliseconds)) > 0 && handles[0] != -1)
        channelDrainWake(wakeSocket, wakeSent);
}

// Both positions of a buffer go back to 0 once the reader has caught up with the fill. The fill
// goes first: a reader without the lock that loads the taken position and then the fill may see
// the fill lowered before the position, which reads as nothing there, never as a fill of data.
void channelResetWhenEmpty(std::atomic<uint16_t>& taken, std::atomic<uint16_t>& fill)
{
    if (taken.load() == fill.load() && fill.load() != 0) {
        fill.store(0);
        taken.store(0);
    }
}

Step pumpFail(StreamChannel& channel)
{
    channel.failed.store(true);
    channelWake(channel.pumpWake, channel.ownerWakeSent);
    return Step::Failed;
}

// Tries a buffer lock once. A busy lock skips the step (the owner holds it only to copy, and
// the pump's last check before waiting finds the step still to do). Any other semaphore error
// fails the channel.
bool pumpTryLock(StreamChannel& channel, Mutex& lock, bool& failed) TRY_ACQUIRE(true, lock)
{
    APIRET error = 0;
    if (lock.request(SEM_IMMEDIATE_RETURN, &error))
        return true;
    if (error != ERROR_TIMEOUT) {
        pumpFail(channel);
        failed = true;
    }
    return false;
}

Step pumpResetBuffers(StreamChannel& channel)
{
    bool failed = false;
    if (channel.inRead.load() == channel.inFill.load() && channel.inFill.load() != 0) {
        if (!pumpTryLock(channel, channel.inLock, failed))
            return failed ? Step::Failed : Step::Idle;
        channelResetWhenEmpty(channel.inRead, channel.inFill);
        channel.inLock.release();
    }
    if (channel.outSent.load() == channel.outFill.load() && channel.outFill.load() != 0) {
        if (!pumpTryLock(channel, channel.outLock, failed))
            return failed ? Step::Failed : Step::Idle;
        channelResetWhenEmpty(channel.outSent, channel.outFill);
        channel.outLock.release();
    }
    return Step::Idle;
}

// Moves the unread input to the front once the owner has read far into the buffer.
Step pumpCompact(StreamChannel& channel)
{
    bool failed = false;
    if (!pumpTryLock(channel, channel.inLock, failed))
        return failed ? Step::Failed : Step::Idle;
    uint16_t read = channel.inRead.load();
    uint16_t fill = channel.inFill.load();
    assert(read <= fill);
    std::memmove(channel.inBuf, channel.inBuf + read, fill - read);
    channel.inFill.store(static_cast<uint16_t>(fill - read));
    channel.inRead.store(0);
    channel.inLock.release();
    return Step::Worked;
}

Step pumpReceive(StreamChannel& channel)
{
    Step step = Step::Idle;
    if (channel.receiveLength == 0) {
        int received = recv(channel.socket, channel.receiveChunk, CHANNEL_CHUNK_SIZE, 0);
        if (received == 0)
            return pumpFail(channel);   // the peer closed the connection
        if (received < 0)
            return sock_errno() == SOCEWOULDBLOCK ? Step::Idle : pumpFail(channel);
        channel.receiveLength = static_cast<uint32_t>(received);
        channel.receiveMoved = 0;
        step = Step::Worked;
    }
    bool failed = false;
    if (!pumpTryLock(channel, channel.inLock, failed))
        return failed ? Step::Failed : step;
    channelResetWhenEmpty(channel.inRead, channel.inFill);
    uint16_t fill = channel.inFill.load();
    uint32_t count = std::min(channel.receiveLength - channel.receiveMoved, CHANNEL_BUFFER_SIZE - fill);
    std::memcpy(channel.inBuf + fill, channel.receiveChunk + channel.receiveMoved, count);
    channel.inFill.store(static_cast<uint16_t>(fill + count));
    channel.inLock.release();
    channel.receiveMoved += count;
    if (channel.receiveMoved == channel.receiveLength)
        channel.receiveLength = channel.receiveMoved = 0;
    if (count == 0)
        return step;
    channelWake(channel.pumpWake, channel.ownerWakeSent);
    return Step::Worked;
}

Step pumpSend(StreamChannel& channel)
{
    Step step = Step::Idle;
    if (channel.sendLength == 0) {
        if (channel.outFill.load() == channel.outSent.load())
            return Step::Idle;
        bool failed = false;
        if (!pumpTryLock(channel, channel.outLock, failed))
            return failed ? Step::Failed : Step::Idle;
        uint16_t sent = channel.outSent.load();
        uint16_t fill = channel.outFill.load();
        uint32_t count = std::min<uint32_t>(fill - sent, CHANNEL_CHUNK_SIZE);
        std::memcpy(channel.sendChunk, channel.outBuf + sent, count);
        channel.sending.store(true);
        channel.outSent.store(static_cast<uint16_t>(sent + count));
        channelResetWhenEmpty(channel.outSent, channel.outFill);
        channel.outLock.release();
        channel.sendLength = count;
        channel.sendDone = 0;
        channelWake(channel.pumpWake, channel.ownerWakeSent);   // room for the owner's writes
        step = Step::Worked;
    }
    int sent = send(
        channel.socket, channel.sendChunk + channel.sendDone, channel.sendLength - channel.sendDone, 0);
    if (sent == 0)
        return pumpFail(channel);
    if (sent < 0)
        return sock_errno() == SOCEWOULDBLOCK ? step : pumpFail(channel);
    channel.sendDone += static_cast<uint32_t>(sent);
    if (channel.sendDone == channel.sendLength) {
        channel.sendLength = channel.sendDone = 0;
        channel.sending.store(false);
        channelWake(channel.pumpWake, channel.ownerWakeSent);   // the owner may wait for the drain
    }
    return Step::Worked;
}

// Whether a pass would do something now; checked after pumpIdle was set, before waiting.
bool pumpHasWork(StreamChannel& channel)
{
    if (WorkerStopRequested(&channel.worker) || channel.inRead.load() > CHANNEL_COMPACT_AFTER)
        return true;
    uint16_t read = channel.inRead.load();
    uint16_t fill = channel.inFill.load();
    if (channel.receiveLength != 0 && (fill < CHANNEL_BUFFER_SIZE || read == fill))
        return true;
    return channel.sendLength == 0 && channel.outSent.load() != channel.outFill.load();
}

// After a pass without work: wait for the socket when it is what holds us up (data to read, or
// room to send a chunk the stack refused), and for the owner's wake in any case.
void pumpIdleWait(StreamChannel& channel)
{
    bool wantRead = channel.receiveLength == 0;
    bool wantWrite = channel.sendLength != 0;
    channelWaitOn(
        channel.pumpWake, channel.pumpWakeSent, channel.socket, wantRead, wantWrite, CHANNEL_IDLE_WAIT);
}

void ChannelPump(void* argument)
{
    StreamChannel& channel = *static_cast<StreamChannel*>(argument);
    WorkerBegin(&channel.worker);
    bool worked = true;   // the first pass never waits
    while (true) {
        if (!worked) {
            channel.pumpIdle.store(true);
            if (pumpHasWork(channel))
                DosSleep(0);   // the owner holds a lock we need, or just made work: let it run
            else
                pumpIdleWait(channel);
            channel.pumpIdle.store(false);
        }
        if (WorkerStopRequested(&channel.worker))
            break;
        worked = false;
        if (pumpResetBuffers(channel) == Step::Failed)
            break;
        Step input
            = channel.inRead.load() > CHANNEL_COMPACT_AFTER ? pumpCompact(channel) : pumpReceive(channel);
        if (input == Step::Failed)
            break;
        Step output = pumpSend(channel);
        if (output == Step::Failed)
            break;
        worked = input == Step::Worked || output == Step::Worked;
    }
    WorkerEnd(&channel.worker);
}

// The owner changed the buffers; a pump that is about to wait must look again.
void channelWakePump(StreamChannel& channel)
{
    if (channel.pumpIdle.load())
        channelWake(channel.ownerWake, channel.pumpWakeSent);
}

// The wake pair is a loopback connection of our own. The peer that connects to the short-lived
// listener is checked to be our own end, so no other program can take its place.
bool channelOpenWakePair(StreamChannel& channel)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener == -1)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bool listening = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && listen(listener, 1) == 0
        && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (listening)
        channel.ownerWake = socket(AF_INET, SOCK_STREAM, 0);
    bool connected = listening && channel.ownerWake != -1
        && connect(channel.ownerWake, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    sockaddr_in ours {};
    int oursLength = sizeof ours;
    if (connected)
        connected = getsockname(channel.ownerWake, reinterpret_cast<sockaddr*>(&ours), &oursLength) == 0;
    while (connected) {
        sockaddr_in peer {};
        int peerLength = sizeof peer;
        int accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (accepted == -1) {
            connected = false;
        } else if (peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr) {
            channel.pumpWake = accepted;
            break;
        } else {
            soclose(accepted);   // someone else's connection
        }
    }
    soclose(listener);
    if (!connected)
        return false;
    // Wake-ups are single bytes that must leave at once.
    int one = 1;
    setsockopt(channel.pumpWake, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(channel.ownerWake, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return NetSetBlocking(channel.pumpWake, FALSE) == 0 && NetSetBlocking(channel.ownerWake, FALSE) == 0;
}

void channelFree(StreamChannel* channel)
{
    if (channel->pumpWake != -1)
        soclose(channel->pumpWake);
    if (channel->ownerWake != -1)
        soclose(channel->ownerWake);
    delete channel;
}

// Unread input, read without the lock. The read position is loaded first: a compaction or reset
// between the two loads then makes the answer smaller than the truth, never larger.
uint32_t channelUnread(const StreamChannel& channel)
{
    int read = channel.inRead.load();
    int fill = channel.inFill.load();
    return fill > read ? static_cast<uint32_t>(fill - read) : 0;
}

// Output not yet taken by the pump, read without the lock. The pump only takes bytes and resets
// an emptied buffer, so loading its position first can only make the answer larger.
uint32_t channelUnsent(const StreamChannel& channel)
{
    int sent = channel.outSent.load();
    int fill = channel.outFill.load();
    return fill > sent ? static_cast<uint32_t>(fill - sent) : 0;
}

// With outLock held: the room behind the fill once the unsent bytes were moved to the front,
// which they are when the room behind them is too small for want. The pump copies out under the
// same lock and keeps no position of its own, so the move is invisible to it.
uint32_t channelMakeRoom(StreamChannel& channel, uint32_t want) REQUIRES(channel.outLock)
{
    uint16_t sent = channel.outSent.load();
    uint16_t fill = channel.outFill.load();
    if (CHANNEL_BUFFER_SIZE - fill < want && sent > 0) {
        std::memmove(channel.outBuf, channel.outBuf + sent, fill - sent);
        channel.outFill.store(static_cast<uint16_t>(fill - sent));
        channel.outSent.store(0);
        fill = static_cast<uint16_t>(fill - sent);
    }
    return CHANNEL_BUFFER_SIZE - fill;
}

bool channelUsable(const ChannelHandle& handle)
{
    return handle.open.load() && !handle.channel->failed.load();
}

}

int ChannelOpen(ChannelHandle& handle, int socket)
{
    StreamChannel* channel = new (std::nothrow) StreamChannel;
    if (!channel)
        return 0;
    channel->socket = socket;
    if (NetSetBlocking(socket, FALSE) != 0 || !channel->inLock.create() || !channel->outLock.create()
        || !channel->writeLock.create() || !channelOpenWakePair(*channel)) {
        channelFree(channel);
        return 0;
    }
    WorkerClear(&channel->worker);
    handle.channel = channel;
    handle.open.store(true);
    if (_beginthread(ChannelPump, nullptr, CHANNEL_PUMP_STACK, channel) == -1) {
        handle.open.store(false);
        handle.channel = nullptr;
        channelFree(channel);
        return 0;
    }
    return 1;
}

int ChannelClose(ChannelHandle& handle)
{
    if (!handle.open.exchange(false))
        return 0;
    StreamChannel* channel = handle.channel;
    // The pump's first act clears a stop request, so ask only once it has begun.
    WorkerWaitStarted(&channel->worker);
    WorkerRequestStop(&channel->worker);
    channelWakePump(*channel);
    WorkerWaitEnded(&channel->worker);
    int socket = channel->socket;
    channelFree(channel);
    handle.channel = nullptr;
    return socket;
}

int ChannelWrite(ChannelHandle& handle, const void* bytes, uint32_t count)
{
    if (!handle.open.load())
        return 0;
    StreamChannel& channel = *handle.channel;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    channel.writeLock.lock();
    if (channelUnsent(channel) + count < CHANNEL_BUFFER_SIZE) {
        channel.outLock.lock();
        if (channelMakeRoom(channel, count) >= count) {
            uint16_t fill = channel.outFill.load();
            std::memcpy(channel.outBuf + fill, from, count);
            channel.outFill.store(static_cast<uint16_t>(fill + count));
            channel.outLock.release();
            channel.writeLock.release();
            channelWakePump(channel);
            return 1;
        }
        channel.outLock.release();
    }
    // Too much for the room there is: place it piece by piece as the pump empties the buffer.
    int result = 1;
    while (count > 0) {
        if (!channelUsable(handle)) {
            result = 0;
            break;
        }
        if (channelUnsent(channel) >= CHANNEL_BUFFER_SIZE) {
            ChannelIdleWait(handle, CHANNEL_IDLE_WAIT);
            continue;
        }
        APIRET error = 0;
        if (!channel.outLock.request(SEM_IMMEDIATE_RETURN, &error)) {
            if (error != ERROR_TIMEOUT) {
                result = 0;
                break;
            }
            DosSleep(CHANNEL_IDLE_WAIT);
            continue;
        }
        uint32_t piece = std::min(channelMakeRoom(channel, count), count);
        uint16_t fill = channel.outFill.load();
        std::memcpy(channel.outBuf + fill, from, piece);
        channel.outFill.store(static_cast<uint16_t>(fill + piece));
        channel.outLock.release();
        channelWakePump(channel);
        from += piece;
        count -= piece;
    }
    channel.writeLock.release();
    return result;
}

int ChannelRead(ChannelHandle& handle, void* buffer, uint32_t count)
{
    if (!handle.open.load())
        return 0;
    StreamChannel& channel = *handle.channel;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    if (channelUnread(channel) >= count) {
        // Only the count under the lock is exact: the pump may compact between two loads.
        channel.inLock.lock();
        uint16_t read = channel.inRead.load();
        if (uint32_t(channel.inFill.load() - read) >= count) {
            std::memcpy(to, channel.inBuf + read, count);
            channel.inRead.store(static_cast<uint16_t>(read + count));
            channel.inLock.release();
            channelWakePump(channel);
            return 1;
        }
        channel.inLock.release();
    }
    // More than is there: take what arrives until all of it was read.
    while (count > 0) {
        if (!channelUsable(handle))
            return 0;
        if (channelUnread(channel) == 0) {
            ChannelIdleWait(handle, CHANNEL_IDLE_WAIT);
            continue;
        }
        if (!channel.inLock.request(SEM_IMMEDIATE_RETURN)) {
            DosSleep(CHANNEL_IDLE_WAIT);
            continue;
        }
        uint16_t read = channel.inRead.load();
        uint32_t piece = std::min<uint32_t>(channel.inFill.load() - read, count);
        std::memcpy(to, channel.inBuf + read, piece);
        channel.inRead.store(static_cast<uint16_t>(read + piece));
        channel.inLock.release();
        channelWakePump(channel);
        to += piece;
        count -= piece;
    }
    return 1;
}

bool ChannelCanWrite(ChannelHandle& handle, uint32_t count)
{
    return handle.open.load() && channelUnsent(*handle.channel) + count < CHANNEL_BUFFER_SIZE;
}

bool ChannelCanRead(ChannelHandle& handle, uint32_t count)
{
    if (!handle.open.load())
        return false;
    return channelUnread(*handle.channel) >= count;
}

bool ChannelDrained(ChannelHandle& handle)
{
    if (!handle.open.load())
        return false;
    StreamChannel& channel = *handle.channel;
    return channel.outSent.load() == channel.outFill.load() && !channel.sending.load();
}

bool ChannelFailed(ChannelHandle& handle) { return handle.open.load() && handle.channel->failed.load(); }

int ChannelSocket(ChannelHandle& handle) { return handle.open.load() ? handle.channel->socket : 0; }

void ChannelIdleWait(ChannelHandle& handle, ULONG milliseconds)
{
    if (!handle.open.load())
        return;
    StreamChannel& channel = *handle.channel;
    channelWaitOn(channel.ownerWake, channel.ownerWakeSent, -1, false, false, milliseconds);
}
