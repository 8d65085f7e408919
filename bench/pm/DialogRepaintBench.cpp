// DialogRepaintBench.cpp: the time of one full repaint of a 640 x 480 dialog with text, through
// the whole window manager: the dialog from a template with its standard controls (statics,
// entry fields, a list box, push buttons, a group box), invalidated with its children and
// painted by its queue, headless.
#include "PmTest.h"
#include "RepaintRuns.h"
#include "vlpm.h"
#include "vlpmctl.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr ULONG DIALOG_ID = 500;
constexpr USHORT LIST_ID = 90;

// 8.Helv: a dialog unit is 6 / 4 pixels across and 12 / 8 pixels up, so 640 x 480 pixels are
// 426 x 320 units.
std::vector<DialogItemTemplate> dialogItems(std::vector<std::string>& texts)
{
    texts.reserve(64);
    std::vector<DialogItemTemplate> items;
    auto add = [&](PCSZ cls, std::string text, USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG style) {
        texts.push_back(std::move(text));
        items.push_back({ cls, texts.back().c_str(), id, x, y, cx, cy, ULONG(WS_VISIBLE | style), nullptr, 0,
            0, nullptr });
    };
    add(WC_STATIC, "Connection", 1, 6, 166, 414, 146, SS_GROUPBOX);
    for (int i = 0; i < 6; ++i) {
        SHORT y = SHORT(286 - i * 19);
        add(WC_STATIC, "Field number " + std::to_string(i), USHORT(10 + i), 14, y, 80, 10, SS_TEXT | DT_LEFT);
        add(WC_ENTRYFIELD, "value of the field " + std::to_string(i), USHORT(20 + i), 100, y, 160, 10,
            ES_MARGIN);
        add(WC_STATIC, "Clients: " + std::to_string(i * 17), USHORT(30 + i), 274, y, 130, 10,
            SS_TEXT | DT_LEFT);
    }
    add(WC_LISTBOX, "", LIST_ID, 6, 40, 274, 120, 0);
    const char* buttons[] = { "OK", "Cancel", "Apply", "Help" };
    for (int i = 0; i < 4; ++i)
        add(WC_BUTTON, buttons[i], USHORT(40 + i), SHORT(6 + i * 72), 8, 64, 20, BS_PUSHBUTTON);
    return items;
}

}

int main(int argc, char** argv)
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    std::vector<std::string> texts;
    const std::vector<DialogItemTemplate> items = dialogItems(texts);
    const DialogTemplate dialog = { DIALOG_ID, "Repaint", 10, 10, 426, 320, WS_VISIBLE | FS_DLGBORDER, 0,
        "8.Helv", items.data(), ULONG(items.size()) };
    ResRegisterDialog(&dialog);
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, DIALOG_ID, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "the dialog could not be loaded\n");
        return 1;
    }
    for (int i = 0; i < 20; ++i) {
        std::string row = "List box row number " + std::to_string(i);
        WinSendDlgItemMsg(hwnd, LIST_ID, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(row.c_str()));
    }
    pmtest::runUntilIdle(hab);
    if (argc > 1 && !pmtest::snapshot(hwnd, argv[1]))
        std::fprintf(stderr, "could not write %s\n", argv[1]);
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);

    constexpr int RUNS = 1000;
    const std::vector<double> micros = repaintTimeRuns(RUNS, [&] {
        WinInvalidateRect(hwnd, nullptr, TRUE);
        pmtest::runUntilIdle(hab);
    });
    std::printf("full repaint of a %ld x %ld dialog through the window manager (%zu controls, 20 list rows), "
                "%d runs:\n",
        long(swp.cx), long(swp.cy), items.size(), RUNS);
    repaintPrintFigures(micros);
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
