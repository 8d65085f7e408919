// DialogLayout.cpp: the layout checks of DialogLayout.h, read through the window manager's
// test driver and the items' own fonts.
#include "DialogLayout.h"

#include "PmTest.h"
#include "vlgpi.h"
#include "vlpmctl.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Finds layout faults by measuring a dialog's child windows and counting the pixel rows they show.
// DialogLayoutFaults separates frame controls from items, checks each item against the border, the
// bars and its text's extent, then compares named items with a roomy copy from RowsWithRoom.
// ProgramDialogFaults loads, prepares and shows a dialog for that check and destroys it
// afterwards. Pixels count only once the message queue has run idle, so painting comes before
// reading.
bool IsFrameControl(USHORT id) { return id >= FID_SYSMENU && id <= FID_HORZSCROLL; }

// Dark means that the three channels add up to less than 384, an average below 128. For example
// 0x7f7f7f gives 381 and is dark, while 0x808080 gives exactly 384 and is not.
bool IsDark(ULONG rgb) { return ((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff) < 0x180; }

// The rows of hwnd that show a dark pixel.
int DarkRows(HWND hwnd)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    int rows = 0;
    for (LONG y = 0; y < swp.cy; ++y)
        for (LONG x = 0; x < swp.cx; ++x)
            if (IsDark(pmtest::pixelAt(hwnd, x, y))) {
                ++rows;
                // One dark pixel settles the row, so a row counts once however much ink it holds.
                break;
            }
    return rows;
}

// How many rows text takes drawn by a plain label of the same font, three times its height.
int RowsWithRoom(HWND dialog, HWND item, const std::string& text)
{
    char font[64] = {};
    ULONG found = 0;
    WinQueryPresParam(item, PP_FONTNAMESIZE, 0, &found, sizeof font, font, 0);
    SWP swp;
    WinQueryWindowPos(item, &swp);
    HWND label = WinCreateWindow(dialog, WC_STATIC, text.c_str(), WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER,
        0, 0, swp.cx, 3 * swp.cy, dialog, HWND_TOP, 0, nullptr, nullptr);
    // font stays empty when the query yields no font for the item; the label then keeps the font
    // it was created with.
    if (font[0])
        WinSetPresParam(label, PP_FONTNAMESIZE, ULONG(std::strlen(font) + 1), font);
    pmtest::runUntilIdle(WinQueryAnchorBlock(dialog));
    int rows = DarkRows(label);
    WinDestroyWindow(label);
    // Running the queue again lets the dialog repaint what the label covered before another item's
    // pixels are read.
    pmtest::runUntilIdle(WinQueryAnchorBlock(dialog));
    return rows;
}

}

std::vector<std::string> DialogLayoutFaults(HWND dialog, const std::vector<ULONG>& wholeTextIds)
{
    std::vector<std::string> faults;
    pmtest::runUntilIdle(WinQueryAnchorBlock(dialog));
    SWP frame;
    WinQueryWindowPos(dialog, &frame);
    const LONG border = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    LONG roof = frame.cy - border;   // the bottom of the lowest frame control along the top
    std::vector<HWND> items;
    for (HWND child = WinQueryWindow(dialog, QW_TOP); child; child = WinQueryWindow(child, QW_NEXT)) {
        USHORT id = WinQueryWindowUShort(child, QWS_ID);
        SWP swp;
        WinQueryWindowPos(child, &swp);
        if (!IsFrameControl(id))
            items.push_back(child);
        else if (id == FID_TITLEBAR || id == FID_MENU)
            roof = std::min(roof, swp.y);
    }
    // Items wait for this second pass because the roof is final only after every child has been
    // seen.
    for (HWND item : items) {
        SWP swp;
        WinQueryWindowPos(item, &swp);
        const std::string text = pmtest::windowText(item);
        const std::string name
            = "item " + std::to_string(WinQueryWindowUShort(item, QWS_ID)) + " \"" + text + "\"";
        // Touching the border or the roof is allowed; only crossing it is a fault.
        if (swp.x < border || swp.y < border || swp.x + swp.cx > frame.cx - border || swp.y + swp.cy > roof)
            faults.push_back(name + " lies under the frame's border or bars");
        if (text.empty())
            continue;
        HPS hps = WinGetPS(item);
        FONTMETRICS metrics {};
        GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
        POINTL box[TXTBOX_COUNT] = {};
        GpiQueryTextBox(hps, LONG(text.size()), const_cast<PCH>(text.c_str()), TXTBOX_COUNT, box);
        WinReleasePS(hps);
        // TXTBOX_CONCAT is the point where following text would start, so its x is the advance
        // width of the text taken as one line.
        if (box[TXTBOX_CONCAT].x > swp.cx || metrics.lMaxBaselineExt > swp.cy)
            faults.push_back(name + " is too small for its text");
    }
    for (ULONG id : wholeTextIds) {
        HWND item = WinWindowFromID(dialog, id);
        const std::string text = pmtest::windowText(item);
        // The item's own rows are counted first, before RowsWithRoom puts its temporary label over
        // part of the dialog.
        const int shown = DarkRows(item), whole = RowsWithRoom(dialog, item, text);
        if (shown < whole)
            faults.push_back("item " + std::to_string(id) + " \"" + text + "\" shows " + std::to_string(shown)
                + " of its " + std::to_string(whole) + " rows");
    }
    return faults;
}

std::vector<std::string> ProgramDialogFaults(const ProgramDialog& wanted)
{
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, wanted.id, nullptr);
    if (dialog == NULLHANDLE)
        return { "dialog " + std::to_string(wanted.id) + " does not load" };
    // The wanted cy leaves out the bars. With cy 200, a title bar of 20 and a menu of 18, the
    // frame must be 238 high.
    LONG bars = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    if (wanted.menu) {
        WinLoadMenu(dialog, NULLHANDLE, 1);
        WinSendMsg(dialog, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        bars += WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    }
    if (wanted.prepare)
        wanted.prepare(dialog);
    // Showing comes after prepare, so the check sees the items as filled.
    WinShowWindow(dialog, TRUE);
    std::vector<std::string> faults = DialogLayoutFaults(dialog, wanted.wholeText);
    SWP swp;
    WinQueryWindowPos(dialog, &swp);
    if (swp.cx != wanted.cx || swp.cy != wanted.cy + bars)
        faults.push_back("the frame is " + std::to_string(swp.cx) + " x " + std::to_string(swp.cy) + ", not "
            + std::to_string(wanted.cx) + " x " + std::to_string(wanted.cy + bars));
    WinDestroyWindow(dialog);
    return faults;
}
