// PmFixture.h: a thread with an anchor block and a queue on a headless desktop with a manual
// clock, a second such thread, and a window class that records every message it gets.
#pragma once

#include "PmTest.h"
#include "vlpm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct Recorded {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

// Messages the "Recorder" class got, in order, from every thread (guarded inside).
std::vector<Recorded> RecordedMessages();
std::vector<ULONG> RecordedNumbers(HWND hwnd, ULONG first = 0, ULONG last = 0xffff);
void ClearRecorded();
void ClearAnswers();
// What a Recorder answers to msg from now on (default: WinDefWindowProc).
void AnswerWith(ULONG msg, MRESULT result);

MRESULT EXPENTRY RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Records a message as a Recorder would, without answering it.
void Record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct PmThread : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
    // A visible top-level Recorder at (x, y) of size cx by cy.
    HWND MakeFrame(LONG x, LONG y, LONG cx, LONG cy);
    HWND MakeChild(HWND parent, ULONG id, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE);

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};

// Runs body on a thread of its own with an anchor block and a queue, and its message loop
// until WM_QUIT once body returns true.
class QueueThread {
public:
    template <typename Body>
    explicit QueueThread(Body body)
        : m_thread([this, body] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            bool loop = body(hab);
            m_ready = true;
            QMSG message;
            while (loop && WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
                WinDispatchMsg(hab, &message);
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        })
    {
        while (!m_ready)
            std::this_thread::yield();
    }
    ~QueueThread() { m_thread.join(); }

private:
    std::atomic<bool> m_ready = false;
    std::thread m_thread;
};
