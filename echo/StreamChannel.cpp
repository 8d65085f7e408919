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

// The slow paths of ChannelWrite and ChannelRead may run on several threads at once, and one
// thread's reset of ownerWake can take another's wake-up, so they look again after this long.
constexpr ULONG CHANNEL_SLOW_PATH_WAIT = 50;

// The owner has work: input moved, or the pump began, failed or ended.
void channelWakeOwner(StreamChannel& channel) { DosPostEventSem(channel.ownerWake); }

// Room was made or the last byte sent: only news to an owner that waits for it.
void channelWakeOwnerForRoom(StreamChannel& channel)
{
    if (channel.ownerRoomWanted.load() != 0)
        channelWakeOwner(channel);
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
    channelWakeOwner(channel);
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
        if (channel.socketDrained)
            return Step::Idle;
        int received = recv(channel.socket, channel.receiveChunk, CHANNEL_CHUNK_SIZE, 0);
        if (received == 0)
            return pumpFail(channel);   // the peer closed the connection
        if (received < 0) {
            if (sock_errno() != SOCEWOULDBLOCK)
                return pumpFail(channel);
            channel.socketDrained = true;
            return Step::Idle;
        }
        // Less than asked for is all there was: wait for os2_select before asking again.
        channel.socketDrained = static_cast<uint32_t>(received) < CHANNEL_CHUNK_SIZE;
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
    channelWakeOwner(channel);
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
        channelWakeOwnerForRoom(channel);
        step = Step::Worked;
    }
    if (channel.socketFull)
        return step;
    uint32_t want = channel.sendLength - channel.sendDone;
    int sent = send(channel.socket, channel.sendChunk + channel.sendDone, static_cast<int>(want), 0);
    if (sent == 0)
        return pumpFail(channel);
    if (sent < 0) {
        if (sock_errno() != SOCEWOULDBLOCK)
            return pumpFail(channel);
        channel.socketFull = true;
        return step;
    }
    // A part taken is all the room there was: wait for os2_select before offering the rest.
    channel.socketFull = static_cast<uint32_t>(sent) < want;
    channel.sendDone += static_cast<uint32_t>(sent);
    if (channel.sendDone == channel.sendLength) {
        channel.sendLength = channel.sendDone = 0;
        channel.sending.store(false);
        channelWakeOwnerForRoom(channel);   // the drain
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
    if (channel.receiveLength == 0 && !channel.socketDrained)
        return true;
    if (channel.sendLength != 0)
        return !channel.socketFull;
    return channel.outSent.load() != channel.outFill.load();
}

// After a pass without work: wait for the socket when it is what holds us up (data to read, or
// room to send a chunk the stack refused), and for the owner's wake-up in any case; no time-out,
// as every change that makes work for the pump ends the wait.
bool pumpIdleWait(StreamChannel& channel)
{
    int handles[3];
    int reads = 0;
    handles[reads++] = channel.pumpWake;
    bool forRead = channel.receiveLength == 0;
    if (forRead)
        handles[reads++] = channel.socket;
    bool forWrite = channel.sendLength != 0;
    if (forWrite)
        handles[reads] = channel.socket;
    if (os2_select(handles, reads, forWrite ? 1 : 0, 0, -1) < 0)
        return false;
    if (handles[0] != -1)
        VlResetWakeHandle(channel.pumpWake);
    if (forRead && handles[1] != -1)
        channel.socketDrained = false;
    if (forWrite && handles[reads] != -1)
        channel.socketFull = false;
    return true;
}

void ChannelPump(void* argument)
{
    StreamChannel& channel = *static_cast<StreamChannel*>(argument);
    WorkerBegin(&channel.worker);
    channelWakeOwner(channel);   // ChannelClose may be waiting for us to begin
    bool worked = true;          // the first pass never waits
    while (true) {
        if (!worked) {
            channel.pumpIdle.store(true);
            bool waited = true;
            if (pumpHasWork(channel))
                DosSleep(0);   // the owner holds a lock we need, or just made work: let it run
            else
                waited = pumpIdleWait(channel);
            channel.pumpIdle.store(false);
            if (!waited) {
                pumpFail(channel);
                break;
            }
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
    // The channel may be freed as soon as the end is marked: wake its owner through a copy.
    HEV ownerWake = channel.ownerWake;
    WorkerEnd(&channel.worker);
    DosPostEventSem(ownerWake);
}

// The owner changed the buffers; a pump that is about to wait must look again.
void channelWakePump(StreamChannel& channel)
{
    if (channel.pumpIdle.load())
        VlPostWakeHandle(channel.pumpWake);
}

bool channelOpenWakeUps(StreamChannel& channel)
{
    channel.pumpWake = VlOpenWakeHandle();
    return channel.pumpWake != -1 && DosCreateEventSem(nullptr, &channel.ownerWake, 0, FALSE) == NO_ERROR;
}

void channelFree(StreamChannel* channel)
{
    if (channel->pumpWake != -1)
        soclose(channel->pumpWake);
    if (channel->ownerWake != NULLHANDLE)
        DosCloseEventSem(channel->ownerWake);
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
        || !channel->writeLock.create() || !channelOpenWakeUps(*channel)) {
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
    // The pump's first act clears a stop request, so ask only once it has begun. It posts
    // ownerWake when it begins and when it ends.
    while (!channel->worker.started.load() && !channel->worker.ended.load())
        ChannelIdleWait(handle, SEM_INDEFINITE_WAIT);
    WorkerRequestStop(&channel->worker);
    channelWakePump(*channel);
    while (!channel->worker.ended.load())
        ChannelIdleWait(handle, SEM_INDEFINITE_WAIT);
    int socket = channel->socket;
    channelFree(channel);
    handle.channel = nullptr;
    return socket;
}

int ChannelWrite(ChannelHandle& handle, const void* bytes, uint32_t count, ChannelWake wake)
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
            if (wake == ChannelWake::Now)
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
            ChannelIdleWait(handle, CHANNEL_SLOW_PATH_WAIT, 1);
            continue;
        }
        APIRET error = 0;
        if (!channel.outLock.request(SEM_IMMEDIATE_RETURN, &error)) {
            if (error != ERROR_TIMEOUT) {
                result = 0;
                break;
            }
            DosSleep(0);   // the pump holds it for one copy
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
            ChannelIdleWait(handle, CHANNEL_SLOW_PATH_WAIT);
            continue;
        }
        if (!channel.inLock.request(SEM_IMMEDIATE_RETURN)) {
            DosSleep(0);   // the pump holds it for one copy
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

void ChannelIdleWait(ChannelHandle& handle, ULONG milliseconds, uint32_t roomWanted)
{
    if (!handle.channel)
        return;
    StreamChannel& channel = *handle.channel;
    // Announced before the last look, so the pump either posts or made the room before we look.
    channel.ownerRoomWanted.store(roomWanted);
    bool ready = false;
    if (roomWanted == CHANNEL_WAIT_DRAINED)
        ready = channel.outSent.load() == channel.outFill.load() && !channel.sending.load();
    else if (roomWanted != 0)
        ready = channelUnsent(channel) + roomWanted < CHANNEL_BUFFER_SIZE;
    if (!ready)
        DosWaitEventSem(channel.ownerWake, milliseconds);
    channel.ownerRoomWanted.store(0);
    DosResetEventSem(channel.ownerWake, nullptr);
}
