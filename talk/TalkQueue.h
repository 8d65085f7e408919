// TalkQueue.h: the outbound side of a connection. Queued packets wait oldest first; the one on
// the wire is held as header and payload in one buffer together with how much of it the socket
// has taken, so a packet is never counted as written before its last byte is out and nothing else
// is sent in the middle of it. Only NetworkLoop touches a connection's queue.
#ifndef TALKQUEUE_H
#define TALKQUEUE_H

#include "TalkWire.h"

#include <cstddef>
#include <cstdint>

// One packet waiting in a queue. The entry owns its body (malloc'd, none when length is 0).
struct QueueEntry {
    uint8_t type;
    uint8_t aux;   // second header byte: always 0 here
    uint32_t length;
    uint8_t* body;
};

// Bytes (headers included) that may wait for one connection. A peer that stops reading is
// dropped when its queue would grow past this, instead of holding the server's memory.
constexpr size_t TALK_QUEUE_LIMIT = 4 * 1024 * 1024;

// A ring of entries, oldest first. Growth never throws: a failed growth is reported to the caller.
class OutboundQueue {
public:
    OutboundQueue() = default;
    OutboundQueue(const OutboundQueue&) = delete;
    OutboundQueue& operator=(const OutboundQueue&) = delete;
    ~OutboundQueue() { clear(); }

    // Appends an entry and takes over its body; false (body still the caller's) when the ring
    // could not grow.
    bool push(const QueueEntry& entry);
    // The oldest entry; only while count() > 0. pop() frees its body.
    const QueueEntry& front() const { return m_entries[m_head]; }
    // The entry index places behind the oldest; only while index < count().
    const QueueEntry& at(size_t index) const { return m_entries[(m_head + index) % m_capacity]; }
    void pop();
    // Frees every entry and the ring itself.
    void clear();
    size_t count() const { return m_count; }
    // Headers and bodies of all entries.
    size_t queuedBytes() const { return m_queuedBytes; }

private:
    QueueEntry* m_entries = nullptr;
    size_t m_capacity = 0;
    size_t m_head = 0;
    size_t m_count = 0;
    size_t m_queuedBytes = 0;
};

// The packet on the wire: built from the oldest entry when the socket can take data.
struct WirePacket {
    uint8_t* bytes = nullptr;   // malloc'd header and payload
    size_t size = 0;
    size_t sent = 0;
    WirePacket() = default;
    WirePacket(const WirePacket&) = delete;
    WirePacket& operator=(const WirePacket&) = delete;
    ~WirePacket() { release(); }
    bool empty() const { return bytes == nullptr; }
    void release();
};

#endif
