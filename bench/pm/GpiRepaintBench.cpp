// GpiRepaintBench.cpp: the time of one full repaint of a 640 x 480 dialog with text, drawn the
// way the window manager paints it: one window presentation space per control over the
// frame's surface, each control drawing its face, borders and texts in "8.Helv".
#include "GpiCore.h"
#include "RepaintRuns.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The PM calls take a non-const PCH, so the cast drops const from text they are only meant to
// read. The pointer is borrowed and holds only while the string lives unchanged.
PCH chars(const std::string& text) { return const_cast<PCH>(text.c_str()); }

// The rectangle counts from the dialog's lower-left corner. The paint functions use only its width
// and height and draw from 0, 0; repaint() supplies the position.
struct Control {
    enum class Kind { Static, Entry, Button, ListBox, PercentBar, GroupBox } kind;
    gpi::Rect rect;   // in the dialog
    std::string text;
};

// DT_ERASERECT fills the background in the same call, so no separate fill comes first.
void paintStatic(HPS hps, const gpi::Rect& r, const std::string& text)
{
    RECTL rect { 0, 0, r.width(), r.height() };
    WinDrawText(
        hps, -1, chars(text), &rect, CLR_BLACK, SYSCLR_DIALOGBACKGROUND, DT_LEFT | DT_VCENTER | DT_ERASERECT);
}

void paintEntry(HPS hps, const gpi::Rect& r, const std::string& text)
{
    RECTL rect { 0, 0, r.width(), r.height() };
    WinFillRect(hps, &rect, SYSCLR_ENTRYFIELD);
    WinDrawBorder(hps, &rect, 1, 1, SYSCLR_BUTTONDARK, CLR_WHITE, DB_DEPRESSED);
    // Keeps the text clear of the border just drawn: 3 pixels at each side, 1 above and below.
    WinInflateRect(NULLHANDLE, &rect, -3, -1);
    WinDrawText(hps, -1, chars(text), &rect, CLR_BLACK, SYSCLR_ENTRYFIELD, DT_LEFT | DT_VCENTER);
}

void paintButton(HPS hps, const gpi::Rect& r, const std::string& text)
{
    RECTL rect { 0, 0, r.width(), r.height() };
    WinFillRect(hps, &rect, CLR_PALEGRAY);
    // RECTL leaves out its right and top edges while GpiBox draws through its corner, hence the -
    // 1. On a 100 x 30 button the rings run from 1, 1 to 98, 28 and from 2, 2 to 97, 27.
    for (int ring = 0; ring < 2; ++ring) {
        WinInflateRect(NULLHANDLE, &rect, -1, -1);
        GpiSetColor(hps, CLR_DARKGRAY);
        POINTL corner { rect.xLeft, rect.yBottom };
        GpiMove(hps, &corner);
        corner = { rect.xRight - 1, rect.yTop - 1 };
        GpiBox(hps, DRO_OUTLINE, &corner, 1, 1);
    }
    // The rectangle is still inset by 2, so the white line goes over the inner ring's left and top
    // sides. The second GpiLine carries on from where the first ended.
    GpiSetColor(hps, CLR_WHITE);
    POINTL point { rect.xLeft, rect.yBottom };
    GpiMove(hps, &point);
    point = { rect.xLeft, rect.yTop - 1 };
    GpiLine(hps, &point);
    point = { rect.xRight - 1, rect.yTop - 1 };
    GpiLine(hps, &point);
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(hps, LONG(text.size()), chars(text), TXTBOX_COUNT, box);
    GpiSetColor(hps, CLR_BLACK);
    // Centres the text box, whose corners are relative to the baseline start. With a top of 9 and
    // a bottom of -3 between 2 and 28, the baseline is 2 + (26 - 9 + 3) / 2 = 12, so the text
    // spans 9 to 21 with 7 pixels free on either side.
    POINTL start { rect.xLeft + (rect.xRight - rect.xLeft - box[TXTBOX_CONCAT].x) / 2,
        rect.yBottom + (rect.yTop - rect.yBottom - box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y) / 2 };
    GpiCharStringAt(hps, &start, LONG(text.size()), chars(text));
}

void paintListBox(HPS hps, const gpi::Rect& r, const std::string& text)
{
    RECTL rect { 0, 0, r.width(), r.height() };
    WinFillRect(hps, &rect, CLR_WHITE);
    const LONG rowHeight = 16;
    const LONG columns[] = { 2, 120, 200 };
    GpiSetColor(hps, CLR_BLACK);
    for (LONG x : { 115L, 195L }) {
        POINTL from { x, rect.yTop }, to { x, 0 };
        GpiMove(hps, &from);
        GpiLine(hps, &to);
    }
    // Rows go down from the top edge until one would start at or below 0. A height of 180 gives 12
    // rows, the last with its top at 4 and so only partly inside.
    for (LONG row = 0; row * rowHeight < rect.yTop; ++row) {
        LONG top = rect.yTop - row * rowHeight;
        // One row is drawn as selected. Its band is filled after the column lines and covers them
        // there.
        if (row == 3) {
            RECTL band { 0, top - rowHeight, rect.xRight, top };
            WinFillRect(hps, &band, SYSCLR_HILITEBACKGROUND);
            GpiSetColor(hps, SYSCLR_HILITEFOREGROUND);
        }
        for (int c = 0; c < 3; ++c) {
            std::string cell = text + " " + std::to_string(row * 3 + c);
            // The 12-pixel cell leaves 3 pixels above and 1 below in the 16-pixel row.
            RECTL clip { columns[c], top - 3 - 12, columns[c] + 100, top - 3 };
            POINTL start { columns[c], clip.yBottom + 2 + 1 };
            GpiCharStringPosAt(hps, &start, &clip, CHS_CLIP, LONG(cell.size()), chars(cell), nullptr);
        }
        // Undoes the selected row's text colour, which would otherwise carry over to the rows
        // below.
        GpiSetColor(hps, CLR_BLACK);
    }
}

void paintPercentBar(HPS hps, const gpi::Rect& r, const std::string& text)
{
    RECTL rect { 0, 0, r.width(), r.height() };
    WinFillRect(hps, &rect, SYSCLR_DIALOGBACKGROUND);
    WinDrawBorder(hps, &rect, 1, 1, SYSCLR_BUTTONDARK, SYSCLR_BUTTONMIDDLE, DB_RAISED);
    WinInflateRect(NULLHANDLE, &rect, -1, -1);
    RECTL filled = rect;
    // A 200-pixel bar is 199 at its inset right edge, so the fill ends at 37 * 199 / 100 = 73. The
    // 37 is fixed here and has to agree with the label passed in.
    filled.xRight = 37 * rect.xRight / 100;
    WinFillRect(hps, &filled, SYSCLR_ACTIVETITLE);
    POINTL start { r.width() / 2 - 10, r.height() / 2 - 4 };
    // The label is drawn twice so that it contrasts on both sides of the fill's edge. This pass
    // shows only over the fill, since elsewhere it has the background's colour; the next, with the
    // fill excluded from clipping, colours only the rest.
    GpiSetColor(hps, SYSCLR_DIALOGBACKGROUND);
    GpiCharStringAt(hps, &start, LONG(text.size()), chars(text));
    GpiSetColor(hps, SYSCLR_ACTIVETITLE);
    GpiExcludeClipRectangle(hps, &filled);
    GpiCharStringAt(hps, &start, LONG(text.size()), chars(text));
}

void paintGroupBox(HPS hps, const gpi::Rect& r, const std::string& text)
{
    GpiSetColor(hps, SYSCLR_BUTTONDARK);
    POINTL corner { 0, 0 };
    GpiMove(hps, &corner);
    corner = { r.width() - 1, r.height() - 7 };
    GpiBox(hps, DRO_OUTLINE, &corner, 0, 0);
    // The title straddles the top line: at a height of 220 the line is at 213 and the title spans
    // 207 to 220. It must follow the box, because its erase makes the gap in the line.
    RECTL title { 8, r.height() - 13, 8 + gpi::textWidth("8.Helv", text) + 4, r.height() };
    WinDrawText(hps, -1, chars(text), &title, CLR_BLACK, SYSCLR_DIALOGBACKGROUND, DT_CENTER | DT_ERASERECT);
}

// The order is the painting order, so the group box comes before the fields that lie inside it.
std::vector<Control> dialogControls()
{
    std::vector<Control> controls;
    controls.push_back({ Control::Kind::GroupBox, { 10, 250, 630, 470 }, "Connection" });
    for (int i = 0; i < 6; ++i) {
        int y = 430 - i * 28;
        controls.push_back(
            { Control::Kind::Static, { 20, y, 140, y + 16 }, "Field number " + std::to_string(i) });
        controls.push_back(
            { Control::Kind::Entry, { 150, y - 2, 400, y + 18 }, "value of the field " + std::to_string(i) });
        controls.push_back(
            { Control::Kind::Static, { 410, y, 620, y + 16 }, "Clients: " + std::to_string(i * 17) });
    }
    controls.push_back({ Control::Kind::ListBox, { 10, 60, 420, 240 }, "Row text" });
    controls.push_back({ Control::Kind::PercentBar, { 430, 200, 630, 230 }, "37%" });
    const char* buttons[] = { "OK", "Cancel", "Apply", "Help" };
    for (int i = 0; i < 4; ++i)
        controls.push_back({ Control::Kind::Button, { 10 + i * 110, 10, 110 + i * 110, 40 }, buttons[i] });
    return controls;
}

// The background goes first, since it covers the whole frame. Each control then gets its own
// presentation space, opened with its lower-left corner and rectangle and closed before the next,
// so colours and clipping set by one control are not carried along in a shared space.
void repaint(gpi::Surface& frame, const std::vector<Control>& controls)
{
    gpi::PSDefaults defaults;
    HPS dialog = gpi::openWindowPS(frame, {}, frame.bounds(), defaults);
    RECTL all { 0, 0, frame.width, frame.height };
    WinFillRect(dialog, &all, SYSCLR_DIALOGBACKGROUND);
    gpi::closeWindowPS(dialog);
    for (const Control& control : controls) {
        HPS hps
            = gpi::openWindowPS(frame, { control.rect.left, control.rect.bottom }, control.rect, defaults);
        // There is no default, so a new Kind without a case here would paint nothing.
        switch (control.kind) {
        case Control::Kind::Static: paintStatic(hps, control.rect, control.text); break;
        case Control::Kind::Entry: paintEntry(hps, control.rect, control.text); break;
        case Control::Kind::Button: paintButton(hps, control.rect, control.text); break;
        case Control::Kind::ListBox: paintListBox(hps, control.rect, control.text); break;
        case Control::Kind::PercentBar: paintPercentBar(hps, control.rect, control.text); break;
        case Control::Kind::GroupBox: paintGroupBox(hps, control.rect, control.text); break;
        }
        gpi::closeWindowPS(hps);
    }
}

}

int main(int argc, char** argv)
{
    gpi::Surface frame(640, 480, 0);
    const std::vector<Control> controls = dialogControls();
    repaint(frame, controls);   // loads the font and warms the caches
    if (argc > 1 && !gpi::writePng(frame, frame.bounds(), argv[1]))
        std::fprintf(stderr, "could not write %s\n", argv[1]);

    constexpr int RUNS = 2000;
    // Controls are built once beforehand, so a run times only the painting over the same frame.
    const std::vector<double> micros = repaintTimeRuns(RUNS, [&] { repaint(frame, controls); });
    std::printf("full repaint of a 640 x 480 dialog (%zu controls, text in 8.Helv), %d runs:\n",
        controls.size(), RUNS);
    repaintPrintFigures(micros);
    return 0;
}
