// ListBoxPanel.cpp: the extended list box's panel of the demo: 10,000 people in four columns,
// kept sorted by name as they are inserted, with a field to find a person by name (Enter or
// Find, again for the next one) or to add one in sorted order. The list answers the keyboard
// and the mouse; the line under it tells what was selected or entered.
#include "CtlDemo.h"

#include <cstdio>
#include <string>

namespace {

// Fills an extended list box with generated people and lets the user find or add one by name.
// demoCreate builds the controls, adds the columns and inserts the rows; from then on
// DemoPanelProc receives their messages and passes them to demoFind and demoAdd. The list itself
// holds the rows and the selection, so the helpers query it by message each time and keep no copy.
// Row numbers start at 1, and 0 stands for no row.
constexpr PCSZ DEMO_PANEL_CLASS = "ListBoxDemoPanel";
constexpr ULONG ID_LIST = 10;
constexpr ULONG ID_NAME = 11;
constexpr ULONG ID_FIND = 12;
constexpr ULONG ID_ADD = 13;
constexpr ULONG ID_STATUS = 14;
constexpr LONG COLUMNS = 4;
constexpr LONG PEOPLE = 10000;
// Size of a text buffer, with its closing zero.
constexpr LONG TEXT_SIZE = 64;

const char* const firstNames[] = { "Ada", "Bruno", "Clara", "Dmitri", "Elena", "Farid", "Greta", "Hiro",
    "Ines", "Jonas", "Kira", "Lars", "Mona", "Nils", "Olga", "Pavel", "Quinn", "Rosa", "Sven", "Tara", "Ugo",
    "Vera", "Wim", "Xenia", "Yann" };
const char* const lastNames[] = { "Abel", "Berg", "Costa", "Dahl", "Eriksen", "Fontaine", "Gruber", "Hansen",
    "Ivanova", "Jensen", "Kowalski", "Lindqvist", "Moreau", "Novak", "Olsen", "Petrov", "Quist", "Rossi",
    "Schmidt", "Tanaka", "Urban", "Vogel", "Weber", "Young", "Zeller" };
const char* const cities[] = { "Aarhus", "Bergen", "Lisbon", "Graz", "Kyoto", "Lyon", "Porto", "Riga",
    "Turku", "Utrecht", "Vigo", "Zagreb" };
const char* const states[] = { "online", "away", "busy", "offline" };

template <typename T, size_t N> constexpr size_t countOf(T (&)[N]) { return N; }

// The i-th person of the demo: the same list every run.
void demoPerson(LONG i, std::string (&texts)[COLUMNS])
{
    // 25 first names, 16 initials and 25 last names make 10,000 different people.
    const size_t f = size_t(i) % countOf(firstNames);
    // The three parts act as digits of i. For i = 1234, 1234 % 25 = 9 gives Jonas, 49 % 25 = 24
    // gives Zeller and 1234 / 625 = 1 gives B: "Jonas B. Zeller". The last person, 9999, gets
    // initial P.
    const size_t l = size_t(i) / countOf(firstNames) % countOf(lastNames);
    const char initial = char('A' + size_t(i) / (countOf(firstNames) * countOf(lastNames)) % 16);
    texts[0] = std::string(firstNames[f]) + " " + initial + ". " + lastNames[l];
    // 5 has no common factor with the 12 cities, so the steps visit every one: Graz, Turku, Bergen
    // and so on.
    texts[1] = cities[(size_t(i) * 5 + 3) % countOf(cities)];
    char phone[24];
    // Person 1234 gets "+45 58 74 70 12". Each group stays below 100, so the text is 15 characters
    // long and fits the buffer.
    std::snprintf(phone, sizeof phone, "+45 %02ld %02ld %02ld %02ld", long(i * 37 % 100), long(i * 11 % 100),
        long(i % 97), long(i / 100 % 100));
    texts[2] = phone;
    texts[3] = states[size_t(i) * 3 % countOf(states)];
}

// The row holds pointers into texts, which stay valid because WinSendMsg returns only after the
// list has handled the message.
void demoInsert(HWND list, const std::string (&texts)[COLUMNS])
{
    PCSZ row[COLUMNS];
    for (LONG c = 0; c < COLUMNS; ++c)
        row[c] = texts[c].c_str();
    WinSendMsg(list, ELBM_INSERTROW, MPFROMLONG(ELB_SORTASCENDING), MPFROMP(row));
}

std::string demoFieldText(HWND panel, ULONG id)
{
    char text[TEXT_SIZE] = "";
    WinQueryDlgItemText(panel, id, sizeof text, text);
    return text;
}

void demoSay(HWND panel, const std::string& line) { WinSetDlgItemText(panel, ID_STATUS, line.c_str()); }

// Brings row into the list's view through its vertical scroll bar: a thumb placed at the row's
// share of the list leaves the row less than a page below the top.
void demoShowRow(HWND list, LONG row)
{
    const LONG count = LONG(LONGFROMMP(WinSendMsg(list, ELBM_QUERYROWCOUNT, MPVOID, MPVOID)));
    HWND bar = WinWindowFromID(list, ELB_ID_VERTSCROLL);
    // The range comes back as two 16-bit halves; the upper one is the last thumb position.
    const ULONG range = LONGFROMMP(WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID));
    const LONG last = SHORT(range >> 16);
    // An empty list would divide by zero below, and without a range there is nothing to scroll.
    if (count <= 0 || last <= 0)
        return;
    // With 10,000 rows and a last position of 999, row 5001 gives 5000 * 1000 / 10000 = 500. The
    // product is formed in 64 bits because it can exceed a 32-bit LONG.
    const LONG slider = LONG(int64_t(row - 1) * (last + 1) / count);
    WinSendMsg(list, WM_VSCROLL, MPFROMSHORT(ELB_ID_VERTSCROLL),
        MPFROM2SHORT(std::min(slider, last), SB_SLIDERTRACK));
}

std::string demoRowName(HWND list, LONG row)
{
    PSZ* buffers = static_cast<PSZ*>(ELBAddAllocate(COLUMNS, TEXT_SIZE));
    if (!buffers)
        return "";
    WinSendMsg(list, ELBM_QUERYROW, MPFROMLONG(row), MPFROMP(buffers));
    // The text is copied out before the buffers are released. The phone, column 2, is left out.
    std::string text = std::string(buffers[0]) + ", " + buffers[1] + ", " + buffers[3];
    ELBAddDeallocate(buffers, COLUMNS);
    return text;
}

// Searches from the row after the selection, then once more from row 1. With row 40 selected it
// starts at 41, so repeated calls step through the matches and wrap around; with no selection it
// starts at 1.
void demoFind(HWND panel)
{
    HWND list = WinWindowFromID(panel, ID_LIST);
    std::string name = demoFieldText(panel, ID_NAME);
    PSZ texts[COLUMNS] = { name.data(), nullptr, nullptr, nullptr };
    // Only the name column is flagged for the search; the others have no text.
    BYTE flags[COLUMNS] = { 1, 0, 0, 0 };
    ELBSEARCH search { texts, flags };
    const LONG selected = LONG(LONGFROMMP(WinSendMsg(list, ELBM_QUERYSELECTION, MPVOID, MPVOID)));
    LONG row = LONG(LONGFROMMP(WinSendMsg(list, ELBM_SEARCHROW, MPFROMLONG(selected + 1), MPFROMP(&search))));
    if (row == 0)
        row = LONG(LONGFROMMP(WinSendMsg(list, ELBM_SEARCHROW, MPFROMLONG(1), MPFROMP(&search))));
    if (row == 0) {
        demoSay(panel, "Nobody is called \"" + name + "\".");
        return;
    }
    WinSendMsg(list, ELBM_SELECTROW, MPFROMLONG(row), MPVOID);
    demoShowRow(list, row);
    // Written last, so it replaces any "Selected" line that the selection above may have caused
    // through WM_CONTROL.
    demoSay(panel, "Found row " + std::to_string(row) + ": " + demoRowName(list, row));
}

// Inserts the name with fixed texts in the other columns, then uses demoFind to select and show a
// match. The name field is left as it is, because demoFind reads it again.
void demoAdd(HWND panel)
{
    HWND list = WinWindowFromID(panel, ID_LIST);
    std::string texts[COLUMNS] = { demoFieldText(panel, ID_NAME), "Here", "+45 00 00 00 00", "new" };
    if (texts[0].empty()) {
        demoSay(panel, "Type a name to add first.");
        return;
    }
    demoInsert(list, texts);
    demoFind(panel);
}

MRESULT EXPENTRY DemoPanelProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == ID_FIND)
            demoFind(hwnd);
        else if (SHORT1FROMMP(mp1) == ID_ADD)
            demoAdd(hwnd);
        return 0;
    case WM_CONTROL: {
        if (SHORT1FROMMP(mp1) != ID_LIST)
            return 0;
        HWND list = HWNDFROMMP(mp2);
        const LONG row = LONG(LONGFROMMP(WinSendMsg(list, ELBM_QUERYSELECTION, MPVOID, MPVOID)));
        // A notification without a selected row leaves the status line alone.
        if (row == 0)
            return 0;
        const char* what = SHORT2FROMMP(mp1) == ELBN_ENTER ? "Entered" : "Selected";
        demoSay(hwnd, std::string(what) + " row " + std::to_string(row) + ": " + demoRowName(list, row));
        return 0;
    }
    case WM_CHAR:
        // Enter typed in the name field comes up here: it finds.
        if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY
            && SHORT2FROMMP(mp2) == VK_NEWLINE) {
            demoFind(hwnd);
            // TRUE marks the key as handled, so it goes no further.
            return MRFROMLONG(TRUE);
        }
        break;
    case WM_PAINT: return CtlDemoPaintPanel(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool demoCreate(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>&)
{
    if (!ExtListBoxRegister(hab) || !WinRegisterClass(hab, DEMO_PANEL_CLASS, DemoPanelProc, 0, 0))
        return false;
    HWND panel = WinCreateWindow(
        parent, DEMO_PANEL_CLASS, "", WS_VISIBLE, x, y, 480, 340, parent, HWND_TOP, 1, nullptr, nullptr);
    if (!panel)
        return false;
    auto child = [&](PCSZ cls, PCSZ text, ULONG style, ULONG id, LONG cx0, LONG cy0, LONG cx, LONG cy) {
        return WinCreateWindow(
            panel, cls, text, style | WS_VISIBLE, cx0, cy0, cx, cy, panel, HWND_TOP, id, nullptr, nullptr);
    };
    // 48 + 292 = 340: the list fills the panel above the strip of controls, as y counts upward
    // from the bottom.
    HWND list = child("ELBClass", "", WS_TABSTOP, ID_LIST, 0, 48, 480, 292);
    HWND name = child(WC_ENTRYFIELD, "", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP, ID_NAME, 2, 24, 220, 18);
    child(WC_BUTTON, "Find", BS_PUSHBUTTON | WS_TABSTOP, ID_FIND, 232, 21, 80, 24);
    child(WC_BUTTON, "Add sorted", BS_PUSHBUTTON | WS_TABSTOP, ID_ADD, 320, 21, 100, 24);
    child(WC_STATIC, "10,000 people, sorted by name as they came in.", SS_TEXT | DT_LEFT | DT_VCENTER,
        ID_STATUS, 2, 0, 478, 18);
    if (!list || !name)
        return false;
    // 63 characters, so that a full name and its closing zero fit the buffer of demoFieldText.
    WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(TEXT_SIZE - 1), MPVOID);
    const PCSZ titles[COLUMNS] = { "Name", "City", "Phone", "Status" };
    // The columns must exist before the first row, since every row brings one text for each of
    // them.
    for (PCSZ title : titles)
        WinSendMsg(list, ELBM_ADDCOLUMN, MPFROMP(title), MPVOID);
    std::string texts[COLUMNS];
    for (LONG i = 0; i < PEOPLE; ++i) {
        demoPerson(i, texts);
        demoInsert(list, texts);
    }
    WinSendMsg(list, ELBM_SELECTROW, MPFROMLONG(1), MPVOID);
    // The focus goes to the list's inner client window, so that the keyboard works at once.
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(list, ELB_ID_CLIENT));
    return true;
}

// The size must match the one demoCreate gives its window, as the demo uses it for the layout.
const bool added = CtlDemoAddPanel({ "list box", 480, 340, demoCreate });

}
