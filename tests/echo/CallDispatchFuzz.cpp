// libFuzzer target: any bytes as what a caller sends, read as the call handler reads it (6-byte
// headers, bodies up to the limit) and dispatched. Nothing reads out of bounds or leaks, and an
// echo is always the message that came in, byte for byte.
#include "CallWire.h"
#include "EchoLog.h"
#include "EchoSession.h"

#include <cstdlib>
#include <cstring>

namespace {

void dropLine(char* line) { std::free(line); }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EchoSetLogSink(dropLine);
    if (size == 0)
        return 0;
    // The first byte sets the three switches, as the command line would.
    EchoServer server;
    server.echoAudio.store(data[0] & 1);
    server.echoVideo.store(data[0] & 2);
    server.echoText.store(data[0] & 4);
    CallSession session;
    session.server = &server;
    if (!session.queueLock.create())
        return 0;
    CallDispatchState state;
    size_t position = 1;
    while (size - position >= CALL_HEADER_SIZE) {
        WireHeader header
            = WireDecodeHeader(std::span<const uint8_t, CALL_HEADER_SIZE>(data + position, CALL_HEADER_SIZE));
        position += CALL_HEADER_SIZE;
        if (header.length > CALL_BODY_LIMIT || header.length > size - position)
            break;   // the session would end, or wait for the rest
        uint8_t* body = nullptr;
        if (header.length > 0) {
            body = static_cast<uint8_t*>(std::malloc(header.length));
            std::memcpy(body, data + position, header.length);
        }
        bool refused = state.refused;
        int32_t queued = session.queueCount.load();
        CallVerdict verdict = EchoDispatch(session, state, header, body);
        bool echoed = !refused && CallKindOf(header.type) != CallKind::Other;
        if (echoed && session.queueCount.load() == queued + 1) {
            session.queueLock.lock();
            const QueueEntry& entry = session.queue[queued];
            bool same = entry.type == header.type && entry.aux == header.aux && entry.length == header.length
                && (header.length == 0 || std::memcmp(entry.body, data + position, header.length) == 0);
            session.queueLock.release();
            if (!same)
                abort();
        }
        position += header.length;
        if (verdict == CallVerdict::End)
            break;
    }
    session.queueLock.lock();
    for (int32_t i = 0; i < session.queueCount.load(); ++i)
        std::free(session.queue[i].body);
    std::free(session.queue);
    session.queue = nullptr;
    session.queueLock.release();
    return 0;
}
