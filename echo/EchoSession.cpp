// EchoSession.cpp: accepting callers, the session thread and the call handler. The handler does
// one output step, one input step and one dispatch per pass, and waits only after a pass that
// found nothing to do.
#include "EchoSession.h"

#include "EchoLog.h"
#include "NetSocket.h"
#include "StreamChannel.h"
#include "vlsock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The handler's start record, on the session thread's stack: its WORKER, then the session.
struct HandlerStart {
    WORKER worker;
    CallSession* session = nullptr;
    HEV ended = NULLHANDLE;   // posted by the handler once it has marked its end
};

struct OutboundMessage {
    bool inProgress = false;
    uint8_t* body = nullptr;
    uint32_t length = 0;
    uint32_t handed = 0;   // body bytes already written to the channel
};

struct InboundMessage {
    bool inProgress = false;
    WireHeader header;
    uint8_t* body = nullptr;
    uint32_t taken = 0;   // body bytes already read from the channel
    bool complete = false;
};

struct CallHandler {
    CallSession& session;
    WORKER& worker;
    ChannelHandle channel;
    OutboundMessage out;
    InboundMessage in;
    CallDispatchState dispatch;
    bool closing = false;       // our CP_HANGUP went to the channel: end once it has been sent
    bool heardCaller = false;   // a first message from the caller was complete
};

enum class Pass { Continue, Leave };

uint32_t echoPieceOf(uint32_t length, uint32_t done) { return std::min(length - done, CALL_BODY_PIECE); }

// Accept errors that one connection or a passing shortage causes; anything else ends the loop.
bool echoAcceptErrorPasses(int error)
{
    switch (error) {
    case 10004:   // interrupted
    case 10053:   // the caller gave up before we took it
    case 10054:   // reset before we took it
        return true;
    }
    return false;
}

// The errors of an accept that found no handle for the new socket, in this process or the system.
bool echoIsHandleShortage(int error)
{
    switch (error) {
    case 10023:   // the system is out of handles
    case 10024:   // this process is out of handles
    case 10055:   // out of buffers
        return true;
    }
    return false;
}

enum class EchoWaitFor { Caller, HandleFreed };

// Waits until a caller is there to accept, or a stop is asked for. While out of handles the
// listener stays readable, so the wait is then for a call to end (each one posts acceptWake
// then), and at most the accept poll, as handles may also come free elsewhere. False when the
// wait ended with nothing to accept.
bool echoAcceptWait(EchoServer& server, EchoWaitFor what)
{
    if (server.acceptWake == -1) {
        int pending[1] = { server.listener };   // no wake-up handle: poll for a stop request
        return os2_select(pending, 1, 0, 0, ECHO_ACCEPT_WAIT) > 0;
    }
    if (what == EchoWaitFor::HandleFreed) {
        int freed[1] = { server.acceptWake };
        if (os2_select(freed, 1, 0, 0, ECHO_ACCEPT_WAIT) > 0)
            VlResetWakeHandle(server.acceptWake);
        return true;
    }
    int handles[2] = { server.listener, server.acceptWake };
    if (os2_select(handles, 2, 0, 0, -1) <= 0)
        return false;
    if (handles[1] != -1)
        VlResetWakeHandle(server.acceptWake);
    return handles[0] != -1;
}

// Said once, until accepting works again.
void echoOutOfHandles(EchoServer& server, int error)
{
    if (!server.outOfHandles.exchange(true))
        LogStatus("Unable to accept calls, no handles left. Error = %s", NetErrorText(error));
}

// A call has closed its socket: an accept thread that ran out of handles may try again.
void echoHandleFreed(const EchoServer& server)
{
    if (server.outOfHandles.load() && server.acceptWake != -1)
        VlPostWakeHandle(server.acceptWake);
}

void echoPrepareSocket(int socket)
{
    NetSetSendBuffer(socket, ECHO_SOCKET_BUFFER);
    NetSetReceiveBuffer(socket, ECHO_SOCKET_BUFFER);
    NetSetLinger(socket, ECHO_LINGER_SECONDS);
    // Echoes are small and answer the caller: send each at once rather than batch it.
    int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void echoQueueEmpty(CallSession& session, uint8_t type) { QueueMessage(session, type, 0, 0, nullptr); }

void echoQueueUserInfo(CallSession& session)
{
    uint8_t* body = static_cast<uint8_t*>(std::malloc(CALL_USER_INFO_SIZE));
    if (!body)
        return;   // the call goes on without it
    CallEncodeEchoUserInfo(std::span<uint8_t, CALL_USER_INFO_SIZE>(body, CALL_USER_INFO_SIZE));
    QueueMessage(session, CP_USER_INFO, 0, CALL_USER_INFO_SIZE, body);
}

void echoAnswerCall(CallSession& session, std::span<const uint8_t> body)
{
    session.callRecord = CallDecodeRecord(body);
    std::string_view name = CallRecordName(session.callRecord);
    LogStatus("Received call from %.*s", static_cast<int>(name.size()), name.data());
    uint8_t* reply = static_cast<uint8_t*>(std::malloc(CALL_RECORD_SIZE));
    if (!reply)
        return;
    CallEncodeRecord(CallEchoRecord(), std::span<uint8_t, CALL_RECORD_SIZE>(reply, CALL_RECORD_SIZE));
    QueueMessage(session, CP_CALL_REPLY, 0, CALL_RECORD_SIZE, reply);
    echoQueueEmpty(session, CP_ACCEPT);
}

bool echoSwitchedOn(const EchoServer& server, CallKind kind)
{
    switch (kind) {
    case CallKind::Audio: return server.echoAudio.load();
    case CallKind::Video: return server.echoVideo.load();
    case CallKind::Text: return server.echoText.load();
    case CallKind::Other: return false;
    }
    return false;
}

void handlerDispatch(CallHandler& handler)
{
    handler.heardCaller = true;
    uint8_t* body = handler.in.body;
    WireHeader header = handler.in.header;
    handler.in = InboundMessage {};
    if (EchoDispatch(handler.session, handler.dispatch, header, body) == CallVerdict::End)
        WorkerRequestStop(&handler.worker);
}

bool handlerInputAllowed(const CallHandler& handler)
{
    return handler.session.queueCount.load() < QUEUE_PAUSE;
}

// Work is what this pass can actually do. Input only counts while the queue leaves room for
// it; otherwise a caller that does not read would keep the handler spinning.
bool handlerHasWork(CallHandler& handler)
{
    if (!handler.out.inProgress) {
        if (handler.session.queueCount.load() > 0 && ChannelCanWrite(handler.channel, CALL_HEADER_SIZE))
            return true;
    } else if (ChannelCanWrite(handler.channel, echoPieceOf(handler.out.length, handler.out.handed))) {
        return true;
    }
    if (handler.in.complete)
        return true;
    if (!handlerInputAllowed(handler))
        return false;
    if (!handler.in.inProgress)
        return ChannelCanRead(handler.channel, CALL_HEADER_SIZE);
    return ChannelCanRead(handler.channel, echoPieceOf(handler.in.header.length, handler.in.taken));
}

// The room in the channel's output that the handler's next output step waits for.
uint32_t handlerRoomWanted(CallHandler& handler)
{
    if (handler.closing)
        return CHANNEL_WAIT_DRAINED;
    if (handler.out.inProgress)
        return echoPieceOf(handler.out.length, handler.out.handed);
    return handler.session.queueCount.load() > 0 ? CALL_HEADER_SIZE : 0;
}

// Takes the oldest queued message and writes its header; its body follows in later passes.
Pass handlerStartOutput(CallHandler& handler)
{
    CallSession& session = handler.session;
    APIRET error = 0;
    if (!session.queueLock.request(SEM_IMMEDIATE_RETURN, &error)) {
        if (error != ERROR_TIMEOUT)
            return Pass::Leave;
        DosSleep(ECHO_IDLE_WAIT);
        return Pass::Continue;
    }
    QueueEntry entry = session.queue[0];
    uint8_t header[CALL_HEADER_SIZE];
    WireEncodeHeader({ entry.type, entry.aux, entry.length }, header);
    // A body that fits behind its header follows it at once (handlerOutput): the pump is woken
    // for the two together, so a message leaves in one piece and one wake-up.
    bool bodyFollows = entry.length > 0
        && ChannelCanWrite(handler.channel, CALL_HEADER_SIZE + echoPieceOf(entry.length, 0));
    if (!ChannelWrite(
            handler.channel, header, CALL_HEADER_SIZE, bodyFollows ? ChannelWake::Later : ChannelWake::Now)) {
        session.queueLock.release();
        return Pass::Leave;
    }
    int32_t remaining = session.queueCount.load() - 1;
    std::memmove(session.queue, session.queue + 1, sizeof(QueueEntry) * size_t(remaining));
    if (remaining == 0) {
        std::free(session.queue);
        session.queue = nullptr;
    } else {
        QueueEntry* smaller
            = static_cast<QueueEntry*>(std::realloc(session.queue, sizeof(QueueEntry) * size_t(remaining)));
        if (!smaller) {
            // The entry is already on the wire: keep the queue consistent without it, then end.
            session.queueCount.store(remaining);
            session.queueLock.release();
            std::free(entry.body);
            return Pass::Leave;
        }
        session.queue = smaller;
    }
    session.queueCount.store(remaining);
    if (entry.type == CP_HANGUP)
        handler.closing = true;
    session.queueLock.release();
    if (entry.length > 0)
        handler.out = { true, entry.body, entry.length, 0 };
    return Pass::Continue;
}

Pass handlerOutput(CallHandler& handler)
{
    OutboundMessage& out = handler.out;
    if (!out.inProgress) {
        if (handler.session.queueCount.load() == 0 || !ChannelCanWrite(handler.channel, CALL_HEADER_SIZE))
            return Pass::Continue;
        if (handlerStartOutput(handler) == Pass::Leave)
            return Pass::Leave;
        if (!out.inProgress)
            return Pass::Continue;
    }
    uint32_t piece = echoPieceOf(out.length, out.handed);
    if (!ChannelCanWrite(handler.channel, piece))
        return Pass::Continue;
    if (!ChannelWrite(handler.channel, out.body + out.handed, piece))
        return Pass::Leave;
    out.handed += piece;
    if (out.handed == out.length) {
        std::free(out.body);
        out = OutboundMessage {};
    }
    return Pass::Continue;
}

Pass handlerInput(CallHandler& handler)
{
    InboundMessage& in = handler.in;
    if (!in.inProgress) {
        if (!ChannelCanRead(handler.channel, CALL_HEADER_SIZE))
            return Pass::Continue;
        uint8_t header[CALL_HEADER_SIZE];
        if (!ChannelRead(handler.channel, header, CALL_HEADER_SIZE))
            return Pass::Leave;
        in.header = WireDecodeHeader(header);
        in.inProgress = true;
        if (in.header.length == 0) {
            in.complete = true;
            return Pass::Continue;
        }
        if (in.header.length > CALL_BODY_LIMIT)
            return Pass::Leave;
        in.body = static_cast<uint8_t*>(std::malloc(in.header.length));
        return in.body ? Pass::Continue : Pass::Leave;
    }
    uint32_t piece = echoPieceOf(in.header.length, in.taken);
    if (!ChannelCanRead(handler.channel, piece))
        return Pass::Continue;
    if (!ChannelRead(handler.channel, in.body + in.taken, piece))
        return Pass::Leave;
    in.taken += piece;
    in.complete = in.taken == in.header.length;
    return Pass::Continue;
}

void handlerRun(CallHandler& handler)
{
    while (true) {
        if (WorkerStopRequested(&handler.worker))
            return;
        if (handler.closing && ChannelDrained(handler.channel)) {
            WorkerRequestStop(&handler.worker);
            return;
        }
        if (!handlerHasWork(handler)) {
            if (ChannelFailed(handler.channel))
                return;
            ULONG wait = SEM_INDEFINITE_WAIT;
            if (!handler.heardCaller) {
                // A caller sends its hello at once; one that has not completed a message by
                // now only holds a connection that others may need.
                auto left = handler.session.acceptedAt + ECHO_FIRST_MESSAGE_LIMIT - EchoClock::now();
                if (left <= EchoClock::duration::zero())
                    return;
                wait = static_cast<ULONG>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            ChannelIdleWait(handler.channel, wait, handlerRoomWanted(handler));
            continue;
        }
        if (handlerOutput(handler) == Pass::Leave)
            return;
        if (!handlerInputAllowed(handler))
            continue;
        if (!handler.in.complete && handlerInput(handler) == Pass::Leave)
            return;
        if (handler.in.complete)
            handlerDispatch(handler);
    }
}

void CallHandlerThread(void* argument)
{
    HandlerStart& start = *static_cast<HandlerStart*>(argument);
    WorkerBegin(&start.worker);
    CallHandler handler { *start.session, start.worker, {}, {}, {}, {}, false, false };
    echoQueueUserInfo(handler.session);
    bool opened = NetSetBlocking(handler.session.socket, FALSE) == 0
        && ChannelOpen(handler.channel, handler.session.socket);
    DosPostEventSem(handler.session.server->sessionOpened);
    if (opened)
        handlerRun(handler);
    ChannelClose(handler.channel);
    // What the pump handed to the stack still leaves after the close. Lingering would only hold
    // this thread and the handle, for up to 15 s, while a caller that stopped reading lets it.
    NetSetLinger(handler.session.socket, 0);
    soclose(handler.session.socket);
    std::free(handler.in.body);
    std::free(handler.out.body);
    echoHandleFreed(*handler.session.server);
    // The start record may go as soon as the end is marked: post through a copy.
    HEV ended = start.ended;
    WorkerEnd(&start.worker);
    DosPostEventSem(ended);
}

void sessionRelease(CallSession* session) NO_THREAD_SAFETY_ANALYSIS
{
    // Only this thread is left: the handler has ended and nobody else knows the session.
    for (int32_t i = 0; i < session->queueCount.load(); ++i)
        std::free(session->queue[i].body);
    std::free(session->queue);
    session->queueLock.close();
    delete session;
}

}

CallVerdict EchoDispatch(
    CallSession& session, CallDispatchState& state, const WireHeader& header, uint8_t* body)
{
    if (state.refused) {
        std::free(body);
        return CallVerdict::GoOn;
    }
    CallVerdict verdict = CallVerdict::GoOn;
    std::span<const uint8_t> bytes(body, body ? header.length : 0);
    switch (header.type) {
    case CP_HELLO: echoQueueEmpty(session, CallVersionMatches(bytes) ? CP_VERSION_OK : CP_VERSION_BAD); break;
    case CP_VERSION_BAD:
        state.refused = true;
        echoQueueEmpty(session, CP_HANGUP);
        break;
    case CP_HANGUP:
    case CP_END: verdict = CallVerdict::End; break;
    case CP_CALL: echoAnswerCall(session, bytes); break;
    default:
        if (echoSwitchedOn(*session.server, CallKindOf(header.type))) {
            QueueMessage(session, header.type, header.aux, header.length, body);
            return verdict;   // the body belongs to the queue now
        }
        break;
    }
    std::free(body);
    return verdict;
}

void QueueMessage(CallSession& session, uint8_t type, uint8_t aux, uint32_t length, uint8_t* body)
{
    if (!body && length != 0)
        return;
    session.queueLock.lock();
    int32_t count = session.queueCount.load();
    QueueEntry* grown
        = static_cast<QueueEntry*>(std::realloc(session.queue, sizeof(QueueEntry) * size_t(count + 1)));
    if (!grown) {
        session.queueLock.release();
        std::free(body);
        return;
    }
    session.queue = grown;
    session.queue[count] = { type, aux, length, body };
    session.queueCount.store(count + 1);
    session.queueLock.release();
}

void SessionThread(void* argument)
{
    CallSession* session = static_cast<CallSession*>(argument);
    if (!session->queueLock.create()) {
        soclose(session->socket);
        DosPostEventSem(session->server->sessionOpened);
        echoHandleFreed(*session->server);
        delete session;
        return;
    }
    HandlerStart start;
    WorkerClear(&start.worker);
    start.session = session;
    if (DosCreateEventSem(nullptr, &start.ended, 0, FALSE) != NO_ERROR
        || _beginthread(CallHandlerThread, nullptr, ECHO_THREAD_STACK, &start) == -1) {
        WorkerEnd(&start.worker);
        soclose(session->socket);   // the handler never ran, so the socket is still ours
        DosPostEventSem(session->server->sessionOpened);
        echoHandleFreed(*session->server);
    }
    while (start.worker.ended.load() == 0)
        DosWaitEventSem(start.ended, SEM_INDEFINITE_WAIT);
    if (start.ended != NULLHANDLE)
        DosCloseEventSem(start.ended);
    // The handler has marked its end but may still be leaving its code; its start record lives here.
    DosSleep(ECHO_SESSION_GRACE);
    sessionRelease(session);
}

void EchoAcceptThread(void* argument)
{
    EchoServer& server = *static_cast<EchoServer*>(argument);
    WorkerBegin(&server.acceptWorker);
    while (!WorkerStopRequested(&server.acceptWorker)) {
        if (!server.acceptEnabled.load()) {
            DosSleep(ECHO_ACCEPT_WAIT);
            continue;
        }
        if (!echoAcceptWait(
                server, server.outOfHandles.load() ? EchoWaitFor::HandleFreed : EchoWaitFor::Caller)
            || WorkerStopRequested(&server.acceptWorker))
            continue;
        // A call needs a second handle for its channel: held while we accept, so that a call is
        // only taken when it can be served. Until then callers wait in the listen queue.
        int reserve = VlOpenWakeHandle();
        if (reserve == -1 && echoIsHandleShortage(sock_errno())) {
            echoOutOfHandles(server, sock_errno());
            continue;
        }
        int socket = accept(server.listener, nullptr, nullptr);
        int error = socket == -1 ? sock_errno() : 0;
        if (reserve != -1)
            soclose(reserve);
        if (socket == -1) {
            if (error == SOCEWOULDBLOCK)
                continue;
            if (echoIsHandleShortage(error)) {
                echoOutOfHandles(server, error);
                continue;
            }
            if (echoAcceptErrorPasses(error)) {
                DosSleep(ECHO_ACCEPT_WAIT);
                continue;
            }
            LogStatus("Unable to accept calls. Error = %s", NetErrorText(error));
            break;
        }
        if (server.outOfHandles.exchange(false))
            LogStatus("Accepting calls again.");
        if (NetSetBlocking(socket, TRUE) != 0) {
            soclose(socket);
            break;
        }
        echoPrepareSocket(socket);
        CallSession* session = new (std::nothrow) CallSession;
        if (!session) {
            soclose(socket);
            continue;
        }
        session->server = &server;
        session->socket = socket;
        session->acceptedAt = EchoClock::now();
        if (_beginthread(SessionThread, nullptr, ECHO_THREAD_STACK, session) == -1) {
            soclose(socket);
            delete session;
            continue;
        }
        // The next accept waits until this call holds its channel's handle (or gave up), so the
        // reserve above speaks for every call. A lost post costs one bounded wait.
        DosWaitEventSem(server.sessionOpened, ECHO_SESSION_OPEN_WAIT);
        DosResetEventSem(server.sessionOpened, nullptr);
    }
    WorkerEnd(&server.acceptWorker);
}

bool EchoStartNetwork(EchoServer& server, uint16_t port)
{
    NetRaiseHandleLimit();
    if (sock_init() != 0) {
        LogStatus("Unable to initialize sockets.");
        return false;
    }
    server.listener = NetOpenListener(port, LogStatus);
    if (server.listener == -1)
        return false;
    listen(server.listener, ECHO_ACCEPT_BACKLOG);   // deepens the queue the listener was opened with
    server.acceptWake = VlOpenWakeHandle();
    DosCreateEventSem(nullptr, &server.sessionOpened, 0, FALSE);
    WorkerClear(&server.acceptWorker);
    if (_beginthread(EchoAcceptThread, nullptr, ECHO_THREAD_STACK, &server) == -1)
        WorkerEnd(&server.acceptWorker);
    return true;
}

void EchoStopNetwork(EchoServer& server)
{
    WorkerRequestStop(&server.acceptWorker);
    if (server.acceptWake != -1)
        VlPostWakeHandle(server.acceptWake);
    WorkerWaitEndedTimed(&server.acceptWorker, ECHO_ACCEPT_STOP_WAIT);
    if (server.listener != -1)
        soclose(server.listener);
    server.listener = -1;
    // The accept thread's wake-up handle and event stay open: calls that go on after the close
    // may still post them, and a closed descriptor's number may already belong to another file.
}
