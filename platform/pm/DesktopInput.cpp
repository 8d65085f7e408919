// DesktopInput.cpp: focus, capture, the pointer and the keyboard. Raw input waits in one
// desktop-wide line and is routed an event at a time, when the thread that received the
// previous event has handled it: so a WinSetCapture or WinSetFocus made while handling one
// event decides where the next one goes, whichever thread's window that is. Pointer events
// go to the capture window, or to the window under the pointer that WM_HITTEST accepts; keys
// go to the focus window.
#include "Desktop.h"

#include "Clock.h"
#include "ThreadState.h"
#include "vlpmctl.h"

#include <algorithm>
#include <cstdlib>

namespace pm {

namespace {

    // Both limits are inclusive and the distance is tested on each axis by itself: a second press
    // 500 ms later and 4 away in x and in y still makes a double click, one 5 away in x does not.
    constexpr uint64_t DOUBLE_CLICK_MS = 500;
    constexpr int32_t DOUBLE_CLICK_DISTANCE = 4;

    // The four tables are indexed by button number less one, so entry 0 belongs to button 1.
    // buttonChanged lets only 1 to 3 through, which keeps the index inside them.
    constexpr ULONG BUTTON_DOWN[] = { WM_BUTTON1DOWN, WM_BUTTON2DOWN, WM_BUTTON3DOWN };
    constexpr ULONG BUTTON_UP[] = { WM_BUTTON1UP, WM_BUTTON2UP, WM_BUTTON3UP };
    constexpr ULONG BUTTON_DBLCLK[] = { WM_BUTTON1DBLCLK, WM_BUTTON2DBLCLK, WM_BUTTON3DBLCLK };
    constexpr ULONG BUTTON_CLICK[] = { WM_BUTTON1CLICK, WM_BUTTON2CLICK, WM_BUTTON3CLICK };

}

// ---- Focus and capture ---------------------------------------------------------------------

bool Desktop::setFocus(HWND hwnd, ULONG flags)
{
    // The work has two halves. Under the lock the new focus and active frame are settled and the
    // affected windows noted as handles; after it the messages go out, since WinSendMsg runs
    // window procedures that may call back into the desktop.
    HWND previous = NULLHANDLE;
    HWND unlit = NULLHANDLE, lit = NULLHANDLE;   // title bars of the frames the focus leaves and enters
    {
        LockHolder held(m_lock);
        Window* window = find(hwnd);
        if (hwnd != NULLHANDLE && !window)
            return failWith(PMERR_INVALID_HWND);
        // Focus on the root window means focus nowhere, the same as passing NULLHANDLE.
        if (window && isRoot(*window))
            hwnd = NULLHANDLE;
        // A dialog given the focus passes it on to the item that had it last, else to its
        // first item.
        if (window && window->dialog && window->parent == m_desktop.get()) {
            // The order matters: the remembered item is tried before the first one. Either is
            // skipped if it is gone, disabled or no longer inside this dialog, and if both are,
            // the dialog itself takes the focus.
            for (HWND inside : { window->lastFocus, window->dialog->firstItem }) {
                Window* item = find(inside);
                if (item && item != window && item->isEnabled() && isInSubtree(inside, *window)) {
                    hwnd = inside;
                    break;
                }
            }
        }
        previous = m_focus;
        // Setting the focus where it already is succeeds without any message. The test comes after
        // the dialog has chosen its item, so focusing a dialog whose item has the focus changes
        // nothing.
        if (previous == hwnd)
            return true;
        m_focus = hwnd;
        Window* focused = find(hwnd);
        Window* frame = focused ? frameOf(*focused) : nullptr;
        // Remembered on the frame so that a dialog can return the focus to this item later. A
        // frame holding the focus itself is not recorded, which keeps the last item known.
        if (frame && frame != focused)
            frame->lastFocus = hwnd;
        // The active frame is the one the focus is in; a popup menu taking the focus leaves it.
        auto titleOf = [](Window* of) {
            if (of)
                for (Window* child : of->children)
                    if (child->id == FID_TITLEBAR)
                        return child->handle;
            return HWND(NULLHANDLE);
        };
        bool isFrame = frame && frame->windowClass->name == WC_FRAME;
        HWND active = isFrame ? frame->handle : NULLHANDLE;
        // Three cases: focus inside a WC_FRAME makes that frame active, focus nowhere leaves no
        // frame active, and focus in a top window of another class keeps the active frame as it
        // was.
        if ((isFrame || !focused) && active != m_activeFrame) {
            unlit = titleOf(find(m_activeFrame));
            lit = titleOf(isFrame ? frame : nullptr);
            m_activeFrame = active;
        }
    }
    // The active frame's title shows active, no other's.
    if (unlit)
        WinSendMsg(unlit, TBM_SETHILITE, MPFROMSHORT(FALSE), nullptr);
    if (lit)
        WinSendMsg(lit, TBM_SETHILITE, MPFROMSHORT(TRUE), nullptr);
    // The loser hears before the gainer, and each is told the other's handle. m_focus has already
    // changed, so a focus query made while handling either message gives the new window, unless a
    // handler has moved the focus again.
    if (previous != NULLHANDLE && !(flags & FC_NOLOSEFOCUS))
        WinSendMsg(previous, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
    if (hwnd != NULLHANDLE && !(flags & FC_NOSETFOCUS))
        WinSendMsg(hwnd, WM_SETFOCUS, MPFROMHWND(previous), MPFROMSHORT(TRUE));
    return true;
}

HWND Desktop::focus()
{
    LockHolder held(m_lock);
    // m_focus may still name a window that has since been destroyed; looking it up turns such a
    // handle into no focus.
    return find(m_focus) ? m_focus : NULLHANDLE;
}

bool Desktop::setCapture(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    // NULLHANDLE passes and releases the capture. The root window is refused, as is a handle that
    // finds no window.
    if (hwnd != NULLHANDLE && (!window || isRoot(*window)))
        return failWith(PMERR_INVALID_HWND);
    m_capture = hwnd;
    return true;
}

HWND Desktop::capture()
{
    LockHolder held(m_lock);
    return find(m_capture) ? m_capture : NULLHANDLE;
}

gpi::Point Desktop::pointer()
{
    LockHolder held(m_lock);
    return m_pointer;
}

// ---- Raw input -------------------------------------------------------------------------------

void Desktop::pointerMoved(gpi::Point desktopPoint)
{
    RawInput input;
    input.kind = RawInput::Kind::PointerMove;
    input.point = desktopPoint;
    input.time = clockNow();
    injectInput(input);
}

void Desktop::buttonChanged(int button, bool down, gpi::Point desktopPoint)
{
    // Other button numbers are dropped here, because routePointer uses the number as a table index
    // without testing it again.
    if (button < 1 || button > 3)
        return;
    RawInput input;
    input.kind = RawInput::Kind::Button;
    input.button = button;
    input.down = down;
    input.point = desktopPoint;
    input.time = clockNow();
    injectInput(input);
}

void Desktop::keyChanged(USHORT virtualKey, USHORT character, UCHAR scanCode, bool down, USHORT shiftFlags)
{
    RawInput input;
    input.kind = RawInput::Kind::Key;
    input.virtualKey = virtualKey;
    input.character = character;
    input.scanCode = scanCode;
    input.down = down;
    // Only the three shift states are kept from the caller. The remaining KC_ bits, such as
    // KC_KEYUP and KC_PREVDOWN, are worked out by routeKey and must not arrive already set.
    input.shiftFlags = shiftFlags & (KC_SHIFT | KC_CTRL | KC_ALT);
    input.time = clockNow();
    injectInput(input);
}

void Desktop::frameMovedByUser(HWND frame, gpi::Rect desktopRect)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window || window->parent != m_desktop.get())
        return;
    // The frame's own thread moves it, so its procedure hears of the new size.
    window->movedByUser = desktopRect;
    // The request is stored on the window first and flagged on its queue second, both under the
    // lock. applyUserMoves on that queue then picks it up; a further move before that replaces the
    // rectangle, so only the latest one is applied.
    window->queue->userMoves = true;
    window->queue->wake();
}

void Desktop::frameActivatedByUser(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window || window->parent != m_desktop.get())
        return;
    window->activatedByUser = true;
    window->queue->userMoves = true;
    window->queue->wake();
}

void Desktop::frameShownByUser(HWND frame)
{
    LockHolder held(m_lock);
    Window* window = find(frame);
    if (!window || window->parent != m_desktop.get())
        return;
    window->shownByUser = true;
    window->queue->userMoves = true;
    window->queue->wake();
}

void Desktop::applyUserMoves(MessageQueue& queue)
{
    // The flag is cleared before the windows are scanned. A request that arrives during or after
    // the scan sets it again and is found by the next call; clearing it afterwards could lose that
    // request.
    if (!queue.userMoves.exchange(false))
        return;
    std::vector<std::pair<HWND, gpi::Rect>> moves;
    std::vector<HWND> shown;
    HWND activated = NULLHANDLE;
    {
        LockHolder held(m_lock);
        // Requests are taken off the frames under the lock and carried out after it is released,
        // as setFocus sends messages. Each is reset as it is taken, so it is carried out once.
        for (Window* frame : m_desktop->children) {
            if (frame->queue != &queue)
                continue;
            if (frame->movedByUser) {
                moves.push_back({ frame->handle, *frame->movedByUser });
                frame->movedByUser.reset();
            }
            if (frame->shownByUser) {
                frame->shownByUser = false;
                shown.push_back(frame->handle);
            }
            if (frame->activatedByUser) {
                frame->activatedByUser = false;
                // Unless the focus is in it already.
                Window* focused = find(m_focus);
                // If several frames ask to be activated, the last one in child order wins. A frame
                // that already contains the focus is left out, so its focus is not moved to
                // another of its windows.
                if (!focused || frameOf(*focused) != frame)
                    activated = frame->handle;
            }
        }
    }
    for (auto& [hwnd, rect] : moves)
        setWindowPos(hwnd, NULLHANDLE, rect, SWP_MOVE | SWP_SIZE);
    for (HWND hwnd : shown)
        setWindowPos(hwnd, NULLHANDLE, {}, SWP_SHOW);
    // Activation comes last, when the frames have been moved and shown.
    if (activated)
        setFocus(activated, 0);
}

void Desktop::wheelTurned(bool up, gpi::Point desktopPoint)
{
    RawInput input;
    input.kind = RawInput::Kind::Wheel;
    input.point = desktopPoint;
    // The wheel has no press or release, so the down field carries its direction: true scrolls a
    // line down, false a line up.
    input.down = !up;
    input.time = clockNow();
    injectInput(input);
}

// As the window list's Close: the frame is asked, and decides.
void Desktop::frameCloseRequested(HWND frame) { post(frame, WM_CLOSE, nullptr, nullptr); }

void Desktop::injectInput(const RawInput& input)
{
    {
        // The event joins the end of the line even when it cannot be routed yet. If another event
        // is being routed or handled, pumpInput returns at once and this one waits its turn.
        LockHolder held(m_lock);
        m_raw.push_back(input);
        m_rawPending.store(true, std::memory_order_release);
    }
    pumpInput();
}

void Desktop::inputHandled(int count)
{
    LockHolder held(m_lock);
    // The count stops at zero: with 2 messages in flight, reporting 3 leaves 0 and not -1. This
    // only lowers the count; the next event leaves the line when pumpInput is next called.
    m_inputInFlight -= std::min(count, m_inputInFlight);
}

void Desktop::pumpInput()
{
    for (;;) {
        RawInput input;
        {
            LockHolder held(m_lock);
            // An event is taken only when no other is being routed, every message of the previous
            // one has been handled, and something is waiting. This is what lets a capture or focus
            // change take effect before the next event is routed.
            if (m_routing || m_inputInFlight > 0 || m_raw.empty())
                return;
            m_routing = true;
            input = m_raw.front();
            m_raw.pop_front();
            // Written under the lock together with the queue, so the flag says whether events
            // remain after this one was taken.
            m_rawPending.store(!m_raw.empty(), std::memory_order_release);
        }
        // Routing may send WM_HITTEST, so it runs without the lock; m_routing keeps it single.
        std::vector<QMSG> messages = routeInput(input);
        LockHolder held(m_lock);
        m_routing = false;
        if (messages.empty())
            continue;   // nobody takes this event: on to the next
        // All messages from one event go to the same window, so the first handle speaks for the
        // rest. The lock was released after routing, so the window may be gone; its event is then
        // dropped and the next one tried.
        Window* target = find(messages.front().hwnd);
        if (!target || !target->queue)
            continue;
        // Counted before delivery and in messages, not events: a button release that also makes a
        // click adds 2, and both must be handled before the line moves on.
        m_inputInFlight += static_cast<int>(messages.size());
        for (const QMSG& message : messages)
            target->queue->deliverInput(message);
        return;
    }
}

std::vector<QMSG> Desktop::routeInput(const RawInput& input)
{
    if (input.kind == RawInput::Kind::Key)
        return routeKey(input);
    return routePointer(input);
}

void Desktop::hitCandidates(Window& window, gpi::Point point, std::vector<HWND>& out)
{
    // Children are kept bottom to top, so walking backwards meets the topmost first. The list
    // comes out in the order to ask: a window's children before the window itself, and never the
    // root.
    for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
        Window& child = **it;
        if (!child.isVisible() || !child.rect.contains(point))
            continue;
        if (!child.isEnabled()) {
            out.push_back(child.handle);   // it refuses the input; nothing below it gets it
            return;
        }
        // The point is changed into the child's own coordinates for the next level: (50, 40) in a
        // child whose left is 10 and bottom is 20 becomes (40, 20).
        hitCandidates(child, { point.x - child.rect.left, point.y - child.rect.bottom }, out);
    }
    if (!isRoot(window))
        out.push_back(window.handle);
}

std::vector<QMSG> Desktop::routePointer(const RawInput& input)
{
    HWND target = NULLHANDLE;
    std::vector<HWND> candidates;
    {
        LockHolder held(m_lock);
        // Kept even when no window takes the event, since pointer() and the position stamped on
        // key messages read it.
        m_pointer = input.point;
        if (find(m_capture))
            target = m_capture;
        else
            hitCandidates(*m_desktop, input.point, candidates);
    }
    // A captured pointer skips the hit test: the candidate list stays empty and the hit remains
    // HT_NORMAL.
    LONG hit = HT_NORMAL;
    for (HWND candidate : candidates) {
        gpi::Point local;
        {
            LockHolder held(m_lock);
            // Looked up afresh for each candidate, because the WM_HITTEST sent to an earlier one
            // may have destroyed or moved this one.
            Window* window = find(candidate);
            if (!window)
                continue;
            gpi::Point origin = originOnDesktop(*window);
            local = { input.point.x - origin.x, input.point.y - origin.y };
        }
        hit = static_cast<LONG>(
            LONGFROMMR(WinSendMsg(candidate, WM_HITTEST, MPFROM2SHORT(local.x, local.y), nullptr)));
        // A transparent window passes the question to the next candidate below it. Any other
        // answer ends the search, including HT_ERROR and HT_DISCARD, which make the event vanish
        // instead of falling through.
        if (hit == HT_TRANSPARENT)
            continue;
        target = candidate;
        break;
    }
    if (target == NULLHANDLE || hit == HT_ERROR || hit == HT_DISCARD)
        return {};

    LockHolder held(m_lock);
    Window* window = find(target);
    if (!window)
        return {};
    if (input.kind == RawInput::Kind::Wheel) {
        // A wheel turn over a scroll bar goes to the bar's owner while that exists. Each turn
        // becomes a single one-line WM_VSCROLL, as though it came from the vertical scroll bar.
        if (window->windowClass->name == WC_SCROLLBAR && find(window->owner))
            target = window->owner;
        MPARAM command = MPFROM2SHORT(0, input.down ? SB_LINEDOWN : SB_LINEUP);
        return { QMSG { target, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), command,
            static_cast<ULONG>(input.time), { input.point.x, input.point.y }, 0 } };
    }
    // Messages carry the point relative to the window's origin: (130, 90) on the desktop in a
    // window at (100, 50) gives (30, 40). The QMSG itself keeps the desktop position.
    gpi::Point origin = originOnDesktop(*window);
    MPARAM mp1 = MPFROM2SHORT(input.point.x - origin.x, input.point.y - origin.y);
    MPARAM mp2 = MPFROM2SHORT(static_cast<SHORT>(hit), input.shiftFlags);
    QMSG message { target, WM_MOUSEMOVE, mp1, mp2, static_cast<ULONG>(input.time),
        { input.point.x, input.point.y }, 0 };
    if (input.kind == RawInput::Kind::PointerMove)
        return { message };

    int index = input.button - 1;
    if (input.down) {
        const ButtonPress& last = m_lastPress;
        // Requiring that the last press was not a double click stops a third quick press from
        // counting as another: presses at 0, 200 and 400 ms give down, double click, down.
        bool isDouble = last.hwnd == target && last.button == input.button && !last.wasDoubleClick
            && input.time - last.time <= DOUBLE_CLICK_MS
            && std::abs(input.point.x - last.point.x) <= DOUBLE_CLICK_DISTANCE
            && std::abs(input.point.y - last.point.y) <= DOUBLE_CLICK_DISTANCE;
        // last refers to m_lastPress, so this must stay after the comparison above.
        m_lastPress = ButtonPress { target, input.button, input.time, input.point, isDouble };
        message.msg = isDouble ? BUTTON_DBLCLK[index] : BUTTON_DOWN[index];
        return { message };
    }
    message.msg = BUTTON_UP[index];
    std::vector<QMSG> messages { message };
    // A press and release on the same window make a click, except the release of a double click.
    if (m_lastPress.hwnd == target && m_lastPress.button == input.button && !m_lastPress.wasDoubleClick) {
        // The click follows its button-up in the same batch. Distance and time are not tested, so
        // a press dragged elsewhere in the window still clicks on release.
        QMSG click = message;
        click.msg = BUTTON_CLICK[index];
        messages.push_back(click);
    }
    return messages;
}

std::vector<QMSG> Desktop::routeKey(const RawInput& input)
{
    LockHolder held(m_lock);
    // Keys without a virtual key are tracked by character with an extra bit set, so character 0x41
    // is held as 0x1041 and is not confused with virtual key 0x41.
    USHORT key = input.virtualKey ? input.virtualKey : static_cast<USHORT>(0x1000 | input.character);
    auto down = std::find(m_keysDown.begin(), m_keysDown.end(), key);
    USHORT flags = KC_SCANCODE | input.shiftFlags;
    if (input.virtualKey)
        flags |= KC_VIRTUALKEY;
    if (input.character)
        flags |= KC_CHAR;
    // The held keys are updated before the focus is looked at. A key pressed while nothing has the
    // focus is therefore still known as down, and its next repeat carries KC_PREVDOWN.
    if (input.down) {
        if (down != m_keysDown.end())
            flags |= KC_PREVDOWN;   // an auto-repeat
        else
            m_keysDown.push_back(key);
    } else {
        flags |= KC_KEYUP;
        if (down != m_keysDown.end())
            m_keysDown.erase(down);
    }
    if (!find(m_focus))
        return {};
    QMSG message { m_focus, WM_CHAR, MPFROMSH2CH(flags, 1, input.scanCode),
        MPFROM2SHORT(input.character, input.virtualKey), static_cast<ULONG>(input.time),
        { m_pointer.x, m_pointer.y }, 0 };
    return { message };
}

}
