// TalkQueue.cpp: the outbound ring of a connection, the buffer of the packet on the wire, and the
// QueuePacket family every sender of queued packets goes through.
#include "TalkQueue.h"
#include "TalkServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Moves packets from a growing ring into one wire buffer at a time. Senders go through queueEntry,
// which refuses failed or overfull connections before pushing; TalkFillWire later drains the ring
// into a fresh buffer, making a feed's reports where its marker entry stands. Markers in the ring
// and ReportFeeds in connection.feeds pair up in the same order, and feeding is set from the
// popping of a marker until its feed runs dry. The bytes waiting decide the hold that TalkMayRead
// consults.
bool OutboundQueue::push(const QueueEntry& entry)
{
    if (m_count == m_capacity) {
        // Doubles, so a burst of reports to one connection costs amortised constant time.
        const size_t capacity = m_capacity == 0 ? 4 : m_capacity * 2;
        auto* entries = static_cast<QueueEntry*>(std::malloc(capacity * sizeof(QueueEntry)));
        if (!entries)
            return false;
        // Unwraps while copying: with capacity 4 and m_head 3, old slots 3, 0, 1, 2 become 0 to 3,
        // which is why m_head restarts at 0.
        for (size_t i = 0; i < m_count; ++i)
            entries[i] = m_entries[(m_head + i) % m_capacity];
        std::free(m_entries);
        m_entries = entries;
        m_capacity = capacity;
        m_head = 0;
    }
    m_entries[(m_head + m_count) % m_capacity] = entry;
    ++m_count;
    m_queuedBytes += TALK_HEADER_SIZE + entry.length;
    return true;
}

void OutboundQueue::pop()
{
    QueueEntry& entry = m_entries[m_head];
    m_queuedBytes -= TALK_HEADER_SIZE + entry.length;
    std::free(entry.body);
    entry.body = nullptr;
    m_head = (m_head + 1) % m_capacity;
    --m_count;
    // A queue that has drained gives back a ring grown for a burst (a login's list of people).
    if (m_count == 0 && m_capacity > 16)
        clear();
}

void OutboundQueue::clear()
{
    // When the ring is larger than 16, the last pop() calls clear() again; that nested call frees
    // the ring and nulls m_entries, so the free below gets null and does nothing.
    while (m_count > 0)
        pop();
    std::free(m_entries);
    m_entries = nullptr;
    m_capacity = 0;
    m_head = 0;
}

void WirePacket::release()
{
    std::free(bytes);
    bytes = nullptr;
    size = 0;
    sent = 0;
}

namespace {

// False when the entry was not queued (its body is freed).
bool queueEntry(Connection& connection, const QueueEntry& entry)
{
    if (connection.failed) {
        std::free(entry.body);   // on its way out: nothing more is queued to it
        return false;
    }
    // Counts the whole wire buffer, its sent part included. A feed marker costs a header's worth
    // although it has no body.
    const size_t wanted
        = connection.queue.queuedBytes() + connection.wire.size + TALK_HEADER_SIZE + entry.length;
    if (wanted > TALK_QUEUE_LIMIT) {
        std::free(entry.body);
        TalkMarkFailed(connection);
        return false;
    }
    // Read before the push, which would itself make the connection pending.
    const bool wasIdle = !connection.hasPending();
    if (!connection.queue.push(entry)) {
        LogStatus(connection.kind == ConnectionKind::Client ? "Error reallocating client outbound array."
                                                            : "Error reallocating server outbound array.");
        std::free(entry.body);
        // Feeds must go with their markers, or a later marker would be matched to the wrong feed.
        connection.queue.clear();
        connection.feeds.clear();
        connection.feeding = false;
        return false;
    }
    if (wasIdle)
        connection.outboundSinceMs = TalkNowMs();
    if (!connection.pastHighWater && connection.waitingBytes() >= TALK_QUEUE_HIGH_WATER)
        TalkUpdateHold(connection, TalkNowMs());
    return true;
}

// One report of a feed, header and payload, at out; its size.
size_t encodeReport(uint8_t type, const PersonRecord& person, uint8_t* out)
{
    const uint32_t length = type == TP_LOGIN_REPORT ? PERSON_RECORD_SIZE : LOGOUT_REPORT_SIZE;
    WireEncodeHeader({ type, 0, length }, std::span<uint8_t, TALK_HEADER_SIZE>(out, TALK_HEADER_SIZE));
    if (type == TP_LOGIN_REPORT)
        TalkEncodePerson(person, std::span<uint8_t, PERSON_RECORD_SIZE>(out + TALK_HEADER_SIZE, length));
    else
        TalkEncodeLogout(person.name, std::span<uint8_t, LOGOUT_REPORT_SIZE>(out + TALK_HEADER_SIZE, length));
    return TALK_HEADER_SIZE + length;
}

}   // namespace

// Takes over body, which must come from malloc, whatever the outcome: a refused packet's body is
// freed in queueEntry.
void QueuePacket(Connection& connection, uint8_t type, uint32_t length, uint8_t* body)
{
    queueEntry(connection, QueueEntry { type, 0, length, body });
}

void QueueReportFeed(Connection& connection, std::shared_ptr<const PeopleList> people, uint8_t type)
{
    if (people->count() == 0 || !queueEntry(connection, QueueEntry { TALK_FEED_ENTRY, 0, 0, nullptr }))
        return;
    const uint64_t end = people->nextArrival();
    connection.feeds.push_back(ReportFeed { std::move(people), type, 0, end });
}

// The people lists of live links are read here without serversSem: only NetworkLoop changes
// them, and this is NetworkLoop.
bool TalkFillWire(Connection& connection, size_t batch)
{
    // The wire must be empty on entry, since its buffer pointer is overwritten below. False means
    // the allocation failed, with nothing taken from the queue.
    OutboundQueue& queue = connection.queue;
    // Queued packets up to a feed are measured exactly; a feed fills whatever the batch leaves.
    size_t capacity = 0;
    bool feedAhead = connection.feeding;
    // The oldest packet is accepted whatever its size, so one larger than batch still goes out.
    // With batch 1000 and three packets of 400 bytes, headers included, capacity stops at 800.
    for (size_t i = 0; !feedAhead && i < queue.count(); ++i) {
        const QueueEntry& entry = queue.at(i);
        if (entry.type == TALK_FEED_ENTRY)
            feedAhead = true;
        else if (i > 0 && capacity + TALK_HEADER_SIZE + entry.length > batch)
            break;
        else
            capacity += TALK_HEADER_SIZE + entry.length;
    }
    if (feedAhead)
        capacity = std::max(capacity, batch);
    if (capacity == 0)
        return true;
    auto* bytes = static_cast<uint8_t*>(std::malloc(capacity));
    if (!bytes)
        return false;
    size_t size = 0;
    for (;;) {
        if (connection.feeding) {
            ReportFeed& feed = connection.feeds.front();
            // Asks room for a full person record even when the feed carries logouts. A batch
            // smaller than a header plus that record would never let a feed advance.
            if (size + TALK_HEADER_SIZE + PERSON_RECORD_SIZE > capacity)
                break;
            const PersonRecord* person = feed.people->next(feed.next, feed.end);
            if (!person) {
                connection.feeds.pop_front();
                connection.feeding = false;
                continue;
            }
            size += encodeReport(feed.type, *person, bytes + size);
            continue;
        }
        if (queue.count() == 0)
            break;
        const QueueEntry& entry = queue.front();
        if (entry.type == TALK_FEED_ENTRY) {
            queue.pop();
            connection.feeding = true;
            continue;
        }
        if (size + TALK_HEADER_SIZE + entry.length > capacity)
            break;
        WireEncodeHeader({ entry.type, 0, entry.length },
            std::span<uint8_t, TALK_HEADER_SIZE>(bytes + size, TALK_HEADER_SIZE));
        if (entry.length > 0)
            std::memcpy(bytes + size + TALK_HEADER_SIZE, entry.body, entry.length);
        // Must precede pop(), which may free the ring that entry refers into once the queue
        // drains.
        size += TALK_HEADER_SIZE + entry.length;
        queue.pop();
    }
    WirePacket& wire = connection.wire;
    // Happens when everyone in the feed has left: the result is true with the wire still empty.
    if (size == 0) {
        std::free(bytes);
        return true;
    }
    wire.bytes = bytes;
    wire.size = size;
    wire.sent = 0;
    return true;
}

void TalkUpdateHold(Connection& connection, int64_t now)
{
    const bool past = !connection.failed && connection.waitingBytes() >= TALK_QUEUE_HIGH_WATER;
    // The clock restarts only on crossing the mark; staying above it does not by itself renew the
    // hold. A crossing at 5000 ms holds through 5999 unless keptUpAtMs is moved on.
    if (past && !connection.pastHighWater) {
        connection.keptUpAtMs = now;
        connection.takenSinceKeptUp = 0;
    }
    connection.pastHighWater = past;
    const bool holding = past && now - connection.keptUpAtMs < TALK_KEEP_UP_MS;
    // The shared count changes only when this connection's state flips, so repeated calls do not
    // count it twice.
    if (holding != connection.holding) {
        connection.holding = holding;
        talkServer.holdingConnections += holding ? 1 : -1;
    }
}

bool TalkMayRead(const Connection& connection)
{
    // A single holding connection may still be read itself; with two or more, none may.
    return talkServer.holdingConnections == 0 || (talkServer.holdingConnections == 1 && connection.holding);
}

// True says only that the copy could be made; queueEntry may still drop the packet. A null failure
// text keeps a failed allocation out of the log.
bool QueuePacketCopy(
    Connection& connection, uint8_t type, std::span<const uint8_t> payload, const char* failure)
{
    if (payload.empty()) {
        QueuePacket(connection, type, 0, nullptr);
        return true;
    }
    auto* body = static_cast<uint8_t*>(std::malloc(payload.size()));
    if (!body) {
        if (failure)
            LogStatus("%s", failure);
        return false;
    }
    std::memcpy(body, payload.data(), payload.size());
    QueuePacket(connection, type, static_cast<uint32_t>(payload.size()), body);
    return true;
}
