// MessageQueue.cpp: posting, sending, routed input, timers and the loop behind WinGetMsg and
// WinPeekMsg. Sent messages come first, then posted messages in order, then input, then
// WM_PAINT and WM_TIMER, which are made up only when nothing else waits.
#include "MessageQueue.h"

#include "Clock.h"
#include "Desktop.h"
#include "ThreadState.h"

#include <algorithm>

namespace pm {

// Collects posts, sends, input, timers and paint hints, and hands them one at a time to the thread
// that constructed the object. Arrivals go through pokeLocked, which counts them in m_arrivals;
// next notes that count, searches source by source without holding the queue's lock across its
// calls into Desktop, and sleeps only if the count has not moved. A sender blocks in waitForReply
// on its own waiter while the receiver's serveSent runs the message and sets done. close answers
// the sends still queued, so their senders are released. A capacity of 0 selects DEFAULT_CAPACITY.
MessageQueue::MessageQueue(HAB hab, HMQ hmq, size_t capacity)
    : m_hab(hab)
    , m_hmq(hmq)
    , m_thread(currentThread())
    , m_capacity(capacity == 0 ? DEFAULT_CAPACITY : capacity)
{
}

void MessageQueue::pokeLocked()
{
    // The count rises even when nobody sleeps: next compares it with an earlier value to notice an
    // arrival that came between its search and its wait.
    ++m_arrivals;
    if (m_waiting)
        m_waiter.wake.notify_one();
}

MessageQueue::PostResult MessageQueue::post(const QMSG& message)
{
    LockHolder held(m_waiter.lock);
    if (!m_alive)
        return PostResult::Gone;
    // Only posted messages are counted, so sent messages and input still get in when posts are
    // refused.
    if (m_posted.size() >= m_capacity)
        return PostResult::Full;
    m_posted.push_back(message);
    pokeLocked();
    return PostResult::Posted;
}

bool MessageQueue::deliverSent(SentMessage& message)
{
    LockHolder held(m_waiter.lock);
    if (!m_alive)
        return false;
    // Only the pointer is queued, so the sender must keep the message alive until done is set.
    // After a false return nobody will ever set done, and waiting for it would hang.
    m_inbox.push_back(&message);
    pokeLocked();
    return true;
}

void MessageQueue::deliverInput(const QMSG& message)
{
    LockHolder held(m_waiter.lock);
    m_input.push_back(message);
    pokeLocked();
}

void MessageQueue::notePaint()
{
    LockHolder held(m_waiter.lock);
    m_paintHint = true;
    pokeLocked();
}

void MessageQueue::wake()
{
    LockHolder held(m_waiter.lock);
    pokeLocked();
}

bool MessageQueue::serveSent()
{
    bool served = false;
    for (;;) {
        SentMessage* message = nullptr;
        {
            LockHolder held(m_waiter.lock);
            if (m_inbox.empty())
                break;
            message = m_inbox.front();
            // Removed before it runs: the procedure may itself send and wait, which enters
            // serveSent again, and that inner call must not find this message a second time.
            m_inbox.pop_front();
        }
        MRESULT result = nullptr;
        if (message->work && Desktop::instance().ownWindow(message->hwnd)) {
            result = MRFROMSHORT((*message->work)());
        } else if (Desktop::instance().ownWindow(message->hwnd)) {
            ThreadState& state = thisThread();
            ++state.sentDepth;
            result = callProcedure(message->hwnd, message->msg, message->mp1, message->mp2);
            --state.sentDepth;
        }
        // A message whose window is gone still gets here, with a null result, because its sender
        // is blocked until done is set. The waiter is fetched now, since message->reply may not be
        // read after that.
        Waiter& reply = *message->reply;
        LockHolder held(reply.lock);
        message->result = result;
        message->done = true;   // the sender may return at once: message is not touched again
        reply.wake.notify_all();
        served = true;
    }
    return served;
}

void MessageQueue::waitForReply(SentMessage& message)
{
    for (;;) {
        {
            // message.reply must be this queue's own waiter, as done is read under this lock and
            // the wait is on this condition variable. The scope releases the lock before
            // serveSent, which takes it again; the mutex is not recursive.
            LockHolder held(m_waiter.lock);
            while (!message.done && m_inbox.empty()) {
                m_waiting = true;
                held.wait(m_waiter.wake);
                m_waiting = false;
            }
            if (message.done)
                return;
        }
        serveSent();   // someone sent to us while we wait: serve it, so neither side deadlocks
    }
}

bool MessageQueue::takePosted(QMSG& out, const MessageFilter& filter, Take take)
{
    auto found = std::find_if(m_posted.begin(), m_posted.end(),
        [&](const QMSG& message) { return filter.matches(message.hwnd, message.msg); });
    if (found == m_posted.end())
        return false;
    out = *found;
    if (take == Take::Remove)
        m_posted.erase(found);
    return true;
}

bool MessageQueue::takeInput(QMSG& out, const MessageFilter& filter, Take take)
{
    if (m_input.empty() || !filter.matches(m_input.front().hwnd, m_input.front().msg))
        return false;   // input is taken strictly in order
    out = m_input.front();
    if (take == Take::Remove)
        m_input.pop_front();
    return true;
}

bool MessageQueue::takeTimer(QMSG& out, const MessageFilter& filter, Take take, uint64_t now)
{
    Timer* due = nullptr;
    for (Timer& timer : m_timers) {
        // Picks the matching timer that has been due longest. Because firing moves its due time
        // past now, a short interval cannot keep starving the others.
        if (timer.due <= now && filter.matches(timer.hwnd, WM_TIMER) && (!due || timer.due < due->due))
            due = &timer;
    }
    if (!due)
        return false;
    out = QMSG { due->hwnd, WM_TIMER, MPFROMSHORT(due->id), nullptr, static_cast<ULONG>(now), {}, 0 };
    // With interval 50, due 100 and now 260, the next due time is 310, not 150. Take::Keep leaves
    // due alone, so the same timer is found again.
    if (take == Take::Remove)
        due->due = now + due->interval;   // a late timer fires once, not once per interval missed
    return true;
}

uint64_t MessageQueue::nextTimerDue() const
{
    // UINT64_MAX stands for no timer at all, and next then waits without a deadline.
    uint64_t next = UINT64_MAX;
    for (const Timer& timer : m_timers)
        next = std::min(next, timer.due);
    return next;
}

void MessageQueue::presentIfDue(bool now)
{
    if (!now && !framesDrawn.load(std::memory_order_relaxed))
        return;
    auto time = std::chrono::steady_clock::now();
    if (!now && time - m_lastPresent < PRESENT_INTERVAL)
        return;
    // Forced presents restart the interval too, so a throttled one follows no sooner than
    // PRESENT_INTERVAL after either kind.
    m_lastPresent = time;
    Desktop::instance().presentFramesOf(*this);
}

bool MessageQueue::next(QMSG& out, const MessageFilter& filter, Take take, Block block)
{
    Desktop& desktop = Desktop::instance();
    if (m_inputHeld > 0) {
        // Asking again means the input taken last was handled: the next event may be routed.
        desktop.inputHandled(m_inputHeld);
        m_inputHeld = 0;
    }
    presentIfDue(false);
    for (;;) {
        serveSent();
        desktop.applyUserMoves(*this);
        uint64_t seen = 0;
        {
            LockHolder held(m_waiter.lock);
            if (takePosted(out, filter, take))
                return true;
            // Read under the same lock as the search of posted messages: a post is either seen by
            // that search or raises the count above seen. Reading it later could miss a post and
            // sleep on it.
            seen = m_arrivals;
        }
        // Called with no queue lock held, because the desktop's lock has to be taken before a
        // queue's.
        if (desktop.hasRawInput())
            desktop.pumpInput();
        bool tookInput = false;
        bool paintHint = false;
        {
            LockHolder held(m_waiter.lock);
            tookInput = takeInput(out, filter, take);
            paintHint = m_paintHint;
        }
        if (tookInput) {
            if (take == Take::Remove)
                ++m_inputHeld;
            return true;
        }
        if (paintHint) {
            HWND hwnd = desktop.windowToPaint(*this, filter);
            if (hwnd != NULLHANDLE) {
                out = QMSG { hwnd, WM_PAINT, nullptr, nullptr, static_cast<ULONG>(clockNow()), {}, 0 };
                return true;
            }
            if (filter.hwnd == NULLHANDLE && filter.first == 0 && filter.last == 0)
                presentIfDue(true);   // every window is painted: show the result
        }
        uint64_t now = clockNow();
        uint64_t nextDue = UINT64_MAX;
        {
            LockHolder held(m_waiter.lock);
            if (takeTimer(out, filter, take, now))
                return true;
            nextDue = nextTimerDue();
        }
        if (block == Block::NoWait)
            return false;
        presentIfDue(true);
        LockHolder held(m_waiter.lock);
        // Anything that arrived since seen was read sends the loop round again. The inbox is
        // tested separately, for a message sent after serveSent but before seen was read, which
        // the count would not show.
        if (m_arrivals != seen || !m_inbox.empty())
            continue;
        m_waiting = true;
        // A wake-up proves nothing by itself; the loop searches everything again. With nextDue
        // 1500 and now 1480 the wait lasts at most 20 ms. With a manual clock there is no timeout,
        // so a poke has to end the wait.
        if (nextDue == UINT64_MAX || clockIsManual())
            held.wait(m_waiter.wake);
        else if (nextDue > now)
            held.waitFor(m_waiter.wake, std::chrono::milliseconds(nextDue - now));
        m_waiting = false;
    }
}

ULONG MessageQueue::startTimer(HWND hwnd, ULONG id, ULONG interval)
{
    LockHolder held(m_waiter.lock);
    // Without a window the caller's id is ignored and a fresh one is returned, which the caller
    // needs for stopTimer.
    if (hwnd == NULLHANDLE)
        id = m_nextSystemTimer++;
    uint64_t due = clockNow() + std::max<ULONG>(interval, 1);
    for (Timer& timer : m_timers) {
        // Starting a running timer again changes it in place, so a window and id pair has one
        // entry. The poke matters here too, as the new deadline may be earlier than the one being
        // waited for.
        if (timer.hwnd == hwnd && timer.id == id) {
            timer.interval = std::max<ULONG>(interval, 1);
            timer.due = due;
            pokeLocked();
            return id;
        }
    }
    m_timers.push_back(Timer { hwnd, id, std::max<ULONG>(interval, 1), due });
    pokeLocked();   // the owner may be waiting with no deadline
    return id;
}

bool MessageQueue::stopTimer(HWND hwnd, ULONG id)
{
    LockHolder held(m_waiter.lock);
    auto found = std::find_if(m_timers.begin(), m_timers.end(),
        [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    if (found == m_timers.end())
        return false;
    // No poke is needed: an owner sleeping towards this deadline just wakes, finds nothing due and
    // works out a new one.
    m_timers.erase(found);
    return true;
}

void MessageQueue::dropTimersOf(HWND hwnd)
{
    LockHolder held(m_waiter.lock);
    std::erase_if(m_timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

size_t MessageQueue::close()
{
    std::deque<SentMessage*> unanswered;
    size_t inputDropped = 0;
    {
        LockHolder held(m_waiter.lock);
        m_alive = false;
        // Taken out here and answered below, after this lock is released, since each answer locks
        // the sender's waiter and a thread may hold only one queue's lock.
        unanswered.swap(m_inbox);
        // Three events queued and one taken but not yet handled give 4.
        inputDropped = m_input.size() + static_cast<size_t>(m_inputHeld);
        m_input.clear();
        m_inputHeld = 0;
        m_posted.clear();
        m_timers.clear();
    }
    for (SentMessage* message : unanswered) {
        Waiter& reply = *message->reply;
        LockHolder held(reply.lock);
        message->result = nullptr;
        message->done = true;
        reply.wake.notify_all();
    }
    return inputDropped;
}

bool MessageQueue::waitForArrival(std::chrono::milliseconds limit)
{
    LockHolder held(m_waiter.lock);
    uint64_t seen = m_arrivals;
    // Messages already queued count as arrived and are left in place. Otherwise the counter
    // decides, so a paint hint, a timer start or a plain wake during the wait also gives true.
    if (!m_inbox.empty() || !m_posted.empty() || !m_input.empty())
        return true;
    m_waiting = true;
    held.waitFor(m_waiter.wake, limit);
    m_waiting = false;
    return m_arrivals != seen;
}

}
