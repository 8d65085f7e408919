// TalkQueue.cpp: the outbound ring of a connection, the buffer of the packet on the wire, and the
// QueuePacket family every sender of queued packets goes through.
#include "TalkQueue.h"
#include "TalkServer.h"

#include <cstdlib>
#include <cstring>

bool OutboundQueue::push(const QueueEntry& entry)
{
    if (m_count == m_capacity) {
        // Doubles, so a burst of reports to one connection costs amortised constant time.
        const size_t capacity = m_capacity == 0 ? 4 : m_capacity * 2;
        auto* entries = static_cast<QueueEntry*>(std::malloc(capacity * sizeof(QueueEntry)));
        if (!entries)
            return false;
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

void QueuePacket(Connection& connection, uint8_t type, uint32_t length, uint8_t* body)
{
    if (connection.failed) {
        std::free(body);   // on its way out: nothing more is queued to it
        return;
    }
    const size_t wanted = connection.queue.queuedBytes() + connection.wire.size + TALK_HEADER_SIZE + length;
    if (wanted > TALK_QUEUE_LIMIT) {
        std::free(body);
        TalkMarkFailed(connection);
        return;
    }
    const bool wasIdle = !connection.hasPending();
    if (!connection.queue.push(QueueEntry { type, 0, length, body })) {
        LogStatus(connection.kind == ConnectionKind::Client ? "Error reallocating client outbound array."
                                                            : "Error reallocating server outbound array.");
        std::free(body);
        connection.queue.clear();
        return;
    }
    if (wasIdle)
        connection.outboundSinceMs = TalkNowMs();
}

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
