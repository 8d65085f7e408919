// TalkQueue.h: the outbound side of a connection. Queued packets wait oldest first; the one on
// the wire is held as header and payload in one buffer together with how much of it the socket
// has taken, so a packet is never counted as written before its last byte is out and nothing else
// is sent in the middle of it. A list of reports that would be too long to queue at once (the
// people a newcomer is told of, the departures of a lost link) waits as a feed: one entry holds
// its place in the queue, and its reports are made as the socket takes them. Only NetworkLoop
// touches a connection's queue.
#ifndef TALKQUEUE_H
#define TALKQUEUE_H

#include "TalkPeople.h"
#include "TalkWire.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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

// While a connection has more than this waiting and keeps up with it (it has taken
// TALK_KEEP_UP_BYTES within the last TALK_KEEP_UP_MS, or went past the mark more recently than
// that), no other connection is read: whatever they send would be queued to it too. So a sender
// that outpaces its readers is read at their pace, and a reader that stops is given up on (and
// meets the queue bound as before) instead of setting everyone's pace.
constexpr size_t TALK_QUEUE_HIGH_WATER = 256 * 1024;
constexpr size_t TALK_KEEP_UP_BYTES = 64 * 1024;
constexpr int64_t TALK_KEEP_UP_MS = 1000;

// The type of the queue entry that holds a feed's place; no packet of the protocol has it.
constexpr uint8_t TALK_FEED_ENTRY = 0;

// Reports made from a people list as the socket takes them: TP_LOGIN_REPORT with each person's
// record, or TP_LOGOUT_REPORT with each name. The list is shared with its link while the link
// lasts and kept by the feed when the link goes; people who arrive after the feed was queued are
// not in it (they are reported as they arrive), and people who leave meanwhile are passed over.
struct ReportFeed {
    std::shared_ptr<const PeopleList> people;
    uint8_t type;
    uint64_t next;   // the arrival number to go on from
    uint64_t end;    // the first arrival number not in the feed
};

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
