// ExtListBoxBench.cpp: the extended list box's operations at 10,000 and 100,000 rows of four
// columns, beside the window manager's standard list box (one text per item) doing the same:
// append, insertion at the top, sorted insertion, deletion of the widest row, a repaint of the
// visible rows, a selection move by the down arrow and a search that finds nothing. Each figure
// is the median of five runs of the per-operation average, in microseconds, headless.
#include "PmTest.h"
#include "vlctrls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The same seven operations are timed on an extended list box and on a standard one, each at two
// sizes, and printed side by side. Both Bench methods fill a fresh list, run the operations in the
// same order and destroy it. The order matters: appended and top rows are removed again, but the 5
// x 1000 sorted insertions stay, so the steps after them work on 15,000 or 105,000 rows. A change
// to one method's sequence needs the same change in the other to keep the columns comparable.
constexpr int RUNS = 5;
constexpr LONG COLUMNS = 4;

// The lists need a parent and owner window. This one leaves every message to the default
// procedure, so owner handling adds little to the figures.
MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The median over RUNS of the time per operation of count calls of op (prepare runs untimed
// before each run).
double medianMicros(int count, const std::function<void(int)>& op, const std::function<void()>& prepare = {})
{
    std::vector<double> runs;
    for (int r = 0; r < RUNS; ++r) {
        // prepare may be empty, and calling an empty std::function would throw. It runs before the
        // clock starts, so restoring the list is not charged to the operation.
        if (prepare)
            prepare();
        Clock::time_point start = Clock::now();
        // The index starts at 0 again in each run, so all runs perform the same sequence of
        // operations.
        for (int i = 0; i < count; ++i)
            op(i);
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count);
    }
    std::sort(runs.begin(), runs.end());
    return runs[RUNS / 2];
}

// Row i's texts: the names run in sorted order, so a list filled by appending is sorted.
struct Person {
    std::string texts[COLUMNS];
    explicit Person(LONG i, const char* prefix = "person ")
    {
        char name[32];
        // Zero padding to seven digits makes text order equal number order: 0000009 comes before
        // 0000010, where plain 9 would come after 10.
        std::snprintf(name, sizeof name, "%s%07ld", prefix, long(i));
        texts[0] = name;
        texts[1] = "City " + std::to_string(i % 97);
        // The remainder stays below 9,000,000, so the number always has eight digits.
        texts[2] = "+45 " + std::to_string(10000000 + i % 9000000);
        texts[3] = i % 3 ? "online" : "away";
    }
    // The standard list box gets the same characters as the four columns, with the name first so
    // that sorting still follows it.
    std::string joined() const { return texts[0] + " " + texts[1] + " " + texts[2] + " " + texts[3]; }
};

// Microseconds per operation, one field for each printed row of the table.
struct Figures {
    double append, top, sorted, widest, repaint, arrow, search;
};

struct Bench {
    HAB hab;
    HWND owner;

    void idle() { pmtest::runUntilIdle(hab); }

    // The position is a row number counted from 1, -1 to append, or ELB_SORTASCENDING. The array
    // points into p, which stays alive through the call because WinSendMsg returns only when the
    // message has been handled.
    void elbInsert(HWND list, LONG position, const Person& p)
    {
        PCSZ row[COLUMNS]
            = { p.texts[0].c_str(), p.texts[1].c_str(), p.texts[2].c_str(), p.texts[3].c_str() };
        WinSendMsg(list, ELBM_INSERTROW, MPFROMLONG(position), MPFROMP(row));
    }

    Figures extended(LONG rows)
    {
        HWND list = WinCreateWindow(
            owner, "ELBClass", "", WS_VISIBLE, 10, 10, 460, 300, owner, HWND_TOP, 50, nullptr, nullptr);
        for (PCSZ title : { "Name", "City", "Phone", "Status" })
            WinSendMsg(list, ELBM_ADDCOLUMN, MPFROMP(title), MPVOID);
        for (LONG i = 0; i < rows; ++i)
            elbInsert(list, -1, Person(i));
        idle();
        // The rows are shown in this child window, so the repaint and the keyboard focus below are
        // directed at it and not at the list itself.
        HWND pane = WinWindowFromID(list, ELB_ID_CLIENT);
        auto count = [&] { return LONG(LONGFROMMR(WinSendMsg(list, ELBM_QUERYROWCOUNT, MPVOID, MPVOID))); };
        // Rows count from 1, so the last row's number equals the count.
        auto trimTo = [&](LONG n) {
            while (count() > n)
                WinSendMsg(list, ELBM_DELETEROW, MPFROMLONG(count()), MPVOID);
        };
        auto deleteTop = [&](int n) {
            for (int i = 0; i < n; ++i)
                WinSendMsg(list, ELBM_DELETEROW, MPFROMLONG(1), MPVOID);
        };
        Figures f {};
        // Each run starts at exactly rows entries: 10,000 grow to 11,000 and are trimmed before
        // the next run. Preparation comes before a run, so the last run's rows need the separate
        // trim below.
        f.append = medianMicros(
            1000, [&](int i) { elbInsert(list, -1, Person(rows + i)); }, [&] { trimTo(rows); });
        trimTo(rows);
        f.top = medianMicros(
            200, [&](int i) { elbInsert(list, 1, Person(i, "a ")); }, [&] { deleteTop(count() - rows); });
        // The rows added at the top are out of order, and the sorted insertions that follow need a
        // sorted list.
        deleteTop(count() - rows);
        // Names between the existing ones: each goes into the sorted rows by binary search.
        f.sorted = medianMicros(
            1000, [&](int i) { elbInsert(list, ELB_SORTASCENDING, Person((i * 7919L) % rows, "person 0")); });
        // A row wider than any other in every column, in the middle; its deletion narrows them all.
        const Person wide(0, "a person of a rather long name, far the widest ");
        std::vector<double> widest;
        // Each deletion needs its own untimed insertion first, so these 200 deletions are timed
        // singly and do not go through medianMicros.
        for (int r = 0; r < RUNS * 40; ++r) {
            elbInsert(list, count() / 2, wide);
            // The count before the insertion is even, so halving it again after adding one gives
            // the same position: 15,000 / 2 and 15,001 / 2 are both 7,500. With an odd count this
            // would name the next row.
            const LONG at = count() / 2;
            Clock::time_point start = Clock::now();
            WinSendMsg(list, ELBM_DELETEROW, MPFROMLONG(at), MPVOID);
            widest.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::sort(widest.begin(), widest.end());
        f.widest = widest[widest.size() / 2];
        f.repaint = medianMicros(200, [&](int) {
            WinInvalidateRect(pane, nullptr, FALSE);
            idle();
        });
        // Starting at the first row leaves room for all 5 x 200 key presses, so none is spent at
        // the end of the list.
        WinSendMsg(list, ELBM_SELECTROW, MPFROMLONG(1), MPVOID);
        WinSetFocus(HWND_DESKTOP, pane);
        idle();
        f.arrow = medianMicros(200, [&](int) {
            pmtest::pressKey(VK_DOWN);
            idle();
        });
        // No generated name matches this text, so a search cannot end early on a hit.
        PSZ wanted[COLUMNS] = { const_cast<PSZ>("nobody at all"), nullptr, nullptr, nullptr };
        BYTE flags[COLUMNS] = { 1, 0, 0, 0 };
        ELBSEARCH search { wanted, flags };
        f.search = medianMicros(
            40, [&](int) { WinSendMsg(list, ELBM_SEARCHROW, MPFROMLONG(1), MPFROMP(&search)); });
        WinDestroyWindow(list);
        return f;
    }

    // The counterpart of extended for the standard list box, with the same counts, names and order
    // of steps. Its items are numbered from 0, so the top is 0 and the last is the count less one.
    Figures standard(LONG rows)
    {
        HWND list = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 10, 10, 460, 300,
            owner, HWND_TOP, 51, nullptr, nullptr);
        auto insert = [&](LONG where, const Person& p) {
            const std::string text = p.joined();
            WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(where), MPFROMP(text.c_str()));
        };
        for (LONG i = 0; i < rows; ++i)
            insert(LIT_END, Person(i));
        idle();
        auto count = [&] { return LONG(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID))); };
        auto trimTo = [&](LONG n) {
            while (count() > n)
                WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(count() - 1), MPVOID);
        };
        auto deleteTop = [&](int n) {
            for (int i = 0; i < n; ++i)
                WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(0), MPVOID);
        };
        Figures f {};
        f.append = medianMicros(
            1000, [&](int i) { insert(LIT_END, Person(rows + i)); }, [&] { trimTo(rows); });
        trimTo(rows);
        f.top = medianMicros(
            200, [&](int i) { insert(0, Person(i, "a ")); }, [&] { deleteTop(count() - rows); });
        deleteTop(count() - rows);
        f.sorted = medianMicros(
            1000, [&](int i) { insert(LIT_SORTASCENDING, Person((i * 7919L) % rows, "person 0")); });
        const Person wide(0, "a person of a rather long name, far the widest ");
        // As in extended, the list has an even count before each insertion, so the halved count
        // afterwards finds the wide item again.
        std::vector<double> widest;
        for (int r = 0; r < RUNS * 40; ++r) {
            insert(count() / 2, wide);
            const LONG at = count() / 2;
            Clock::time_point start = Clock::now();
            WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(at), MPVOID);
            widest.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::sort(widest.begin(), widest.end());
        f.widest = widest[widest.size() / 2];
        f.repaint = medianMicros(200, [&](int) {
            WinInvalidateRect(list, nullptr, FALSE);
            idle();
        });
        WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
        WinSetFocus(HWND_DESKTOP, list);
        idle();
        f.arrow = medianMicros(200, [&](int) {
            pmtest::pressKey(VK_DOWN);
            idle();
        });
        f.search = medianMicros(40, [&](int) {
            WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(0, LIT_FIRST), MPFROMP("nobody at all"));
        });
        WinDestroyWindow(list);
        return f;
    }
};

// The ratio shows growth with the list's size: near 1 the cost does not depend on the rows, near
// 10 it rises in proportion to them. From 2 us to 20 us prints 10.00x.
void printRow(const char* what, double elb10, double elb100, double std10, double std100)
{
    std::printf(
        "%-30s %10.2f %10.2f %7.2fx %12.2f %10.2f\n", what, elb10, elb100, elb100 / elb10, std10, std100);
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    // Both classes must be registered before the windows that use them are created.
    ExtListBoxRegister(hab);
    WinRegisterClass(hab, "BenchOwner", OwnerProc, 0, 0);
    HWND owner = WinCreateWindow(HWND_DESKTOP, "BenchOwner", "", WS_VISIBLE, 0, 0, 500, 340, NULLHANDLE,
        HWND_TOP, 1, nullptr, nullptr);
    Bench bench { hab, owner };
    const Figures e10 = bench.extended(10000), e100 = bench.extended(100000);
    const Figures s10 = bench.standard(10000), s100 = bench.standard(100000);
    std::printf("microseconds per operation (median of %d runs); rows of 4 columns, the standard list box "
                "with one text\n",
        RUNS);
    std::printf("%-30s %10s %10s %8s %12s %10s\n", "operation", "ELB 10k", "ELB 100k", "100k/10k",
        "LISTBOX 10k", "100k");
    printRow("append", e10.append, e100.append, s10.append, s100.append);
    printRow("insert at the top", e10.top, e100.top, s10.top, s100.top);
    printRow("sorted insert", e10.sorted, e100.sorted, s10.sorted, s100.sorted);
    printRow("delete the widest row", e10.widest, e100.widest, s10.widest, s100.widest);
    printRow("repaint the visible rows", e10.repaint, e100.repaint, s10.repaint, s100.repaint);
    printRow("selection move (down arrow)", e10.arrow, e100.arrow, s10.arrow, s100.arrow);
    printRow("search that finds nothing", e10.search, e100.search, s10.search, s100.search);
    WinDestroyWindow(owner);
    WinTerminate(hab);
    return 0;
}
