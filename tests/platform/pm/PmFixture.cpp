// PmFixture.cpp: the recording window class and the per-test thread set-up.
#include "PmFixture.h"

#include <map>
#include <mutex>

namespace {

// One lock guards both the list and the answers, because window procedures on several threads use
// them. It is not recursive: code that holds it must not call another function here that takes it.
std::mutex recordLock;
std::vector<Recorded> recorded;
std::map<ULONG, MRESULT> answers;

}

std::vector<Recorded> RecordedMessages()
{
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::lock_guard<std::mutex> held(recordLock);
    return recorded;
}

std::vector<ULONG> RecordedNumbers(HWND hwnd, ULONG first, ULONG last)
{
    std::vector<ULONG> numbers;
    // Works on a copy, so the lock is not held during the search. NULLHANDLE matches any window,
    // and both ends of the range are included.
    for (const Recorded& r : RecordedMessages()) {
        if ((hwnd == NULLHANDLE || r.hwnd == hwnd) && r.msg >= first && r.msg <= last)
            numbers.push_back(r.msg);
    }
    return numbers;
}

void ClearRecorded()
{
    std::lock_guard<std::mutex> held(recordLock);
    recorded.clear();
}

void ClearAnswers()
{
    std::lock_guard<std::mutex> held(recordLock);
    answers.clear();
}

void AnswerWith(ULONG msg, MRESULT result)
{
    std::lock_guard<std::mutex> held(recordLock);
    // Replaces an earlier answer for the same number.
    answers[msg] = result;
}

void Record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::lock_guard<std::mutex> held(recordLock);
    recorded.push_back({ hwnd, msg, mp1, mp2 });
}

MRESULT EXPENTRY RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    {
        // Recording and looking up the answer happen under one hold of the lock. The inner block
        // releases it before WinDefWindowProc, which may send a message that comes back to this
        // procedure on the same thread.
        std::lock_guard<std::mutex> held(recordLock);
        recorded.push_back({ hwnd, msg, mp1, mp2 });
        auto answer = answers.find(msg);
        if (answer != answers.end())
            return answer->second;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void PmThread::SetUp()
{
    // The display and the clock are chosen before WinInitialize.
    pmtest::useHeadlessDisplay();
    pmtest::useManualClock();
    hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    // The 8 bytes of window words are what the window word tests count on.
    ASSERT_TRUE(WinRegisterClass(hab, "Recorder", RecorderProc, 0, 8));
}

void PmThread::TearDown()
{
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    // The list and the answers outlive a test. They are cleared last, so that messages from
    // tearing down do not show up in the next one.
    ClearRecorded();
    ClearAnswers();
}

HWND PmThread::MakeFrame(LONG x, LONG y, LONG cx, LONG cy)
{
    return WinCreateWindow(
        HWND_DESKTOP, "Recorder", "", WS_VISIBLE, x, y, cx, cy, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
}

HWND PmThread::MakeChild(HWND parent, ULONG id, LONG x, LONG y, LONG cx, LONG cy, ULONG style)
{
    // The parent is passed as owner too, which the tree queries rely on.
    return WinCreateWindow(
        parent, "Recorder", "", style, x, y, cx, cy, parent, HWND_TOP, id, nullptr, nullptr);
}
