// PmFixture.h: a thread with an anchor block and a queue on a headless desktop with a manual
// clock, and a window class that records every message it gets.
#pragma once

#include "PmTest.h"
#include "vlpm.h"

#include <gtest/gtest.h>

#include <string>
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
