// PercentBar.cpp: "PERCENTBAR", progress as a filled bar inside a raised border, its value
// printed across the bar in two colours, and a scale strip of three labels beside it. Colour,
// maximum and value live in the window words; every drawing lays the window out again from its
// style and its font. A value change redraws the bar alone, never the strip.
#include "vlctrls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

constexpr LONG PBW_COLOR = 0;
constexpr LONG PBW_MAXIMUM = 4;
constexpr LONG PBW_VALUE = 6;
constexpr ULONG PB_WORDS = 8;

constexpr USHORT PB_DEFAULT_MAXIMUM = 100;
constexpr LONG PB_STRIP_GAP = 5;   // between the labels and the bar, and around the labels
constexpr ULONG PBS_PLACEMENT = PBS_LABELSTOP | PBS_LABELSBOTTOM | PBS_LABELSLEFT | PBS_LABELSRIGHT;

enum class PbPart { Bar, Everything };

struct BarLook {
    ULONG style = 0;   // the placement already defaulted
    LONG color = SYSCLR_ACTIVETITLE;
    USHORT maximum = PB_DEFAULT_MAXIMUM;
    USHORT value = 0;
    std::optional<LONG> stripRgb;   // the window's background presentation parameter
};

struct PbText {
    char chars[16];
    LONG length;
};

PbText pbPercent(unsigned value)
{
    PbText text {};
    text.length = std::snprintf(text.chars, sizeof text.chars, "%u%%", value);
    return text;
}

struct PbBox {
    LONG width;
    LONG bottom;
    LONG top;
};

PbBox pbTextBox(HPS hps, PbText& text)
{
    POINTL box[TXTBOX_COUNT] {};
    GpiQueryTextBox(hps, text.length, text.chars, TXTBOX_COUNT, box);
    return { box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x, box[TXTBOX_BOTTOMLEFT].y,
        box[TXTBOX_TOPLEFT].y };
}

struct LabelMetrics {
    USHORT width = 0;    // the widest of the three labels
    USHORT height = 0;   // the height of "0%"
};

LabelMetrics pbLabelMetrics(HPS hps, const BarLook& look)
{
    FONTMETRICS font {};
    GpiQueryFontMetrics(hps, sizeof font, &font);
    LabelMetrics metrics;
    for (unsigned label : { 0u, unsigned(look.maximum / 2), unsigned(look.maximum) }) {
        PbText text = pbPercent(label);
        PbBox box = pbTextBox(hps, text);
        metrics.width = std::max(metrics.width, USHORT(box.width));
        if (label != 0)
            continue;
        if (!(look.style & PBS_FULLTEXTHEIGHT)) {
            box.bottom += font.lMaxDescender;
            box.top -= font.lInternalLeading;
        }
        metrics.height = USHORT(box.top - box.bottom);
    }
    return metrics;
}

struct BarLayout {
    RECTL bar;     // the raised frame
    RECTL strip;   // the scale strip
};

BarLayout pbLayout(const RECTL& window, ULONG style, const LabelMetrics& labels)
{
    BarLayout layout { window, window };
    if (style & PBS_NOTEXT)
        return layout;
    const LONG across = labels.width + PB_STRIP_GAP;
    const LONG along = labels.height + PB_STRIP_GAP;
    if (style & PBS_LABELSRIGHT) {
        layout.bar.xRight -= across;
        layout.strip.xLeft = window.xRight - across;
    } else if (style & PBS_LABELSLEFT) {
        layout.bar.xLeft += across;
        layout.strip.xRight = window.xLeft + across;
    } else if (style & PBS_LABELSTOP) {
        layout.bar.yTop -= along;
        layout.strip.yBottom = window.yTop - along;
    }
    if (style & PBS_LABELSBOTTOM) {
        layout.bar.yBottom += along;
        layout.strip.yTop = layout.strip.yBottom + along;
    }
    return layout;
}

// The filled part inside the frame. The edge coordinate itself is scaled (from the window's
// origin), so an empty bar has its edge left of or below the frame's inside.
RECTL pbFilled(RECTL inside, const BarLook& look)
{
    const int64_t value = look.value, maximum = look.maximum;
    if (look.style & (PBS_LABELSTOP | PBS_LABELSBOTTOM)) {
        inside.xRight = maximum ? LONG(value * inside.xRight / maximum) : inside.xLeft;
        inside.xRight = std::max(inside.xRight, inside.xLeft);
    } else if (look.style & (PBS_LABELSLEFT | PBS_LABELSRIGHT)) {
        inside.yTop = maximum ? LONG(value * inside.yTop / maximum) : inside.yBottom;
        inside.yTop = std::max(inside.yTop, inside.yBottom);
    }
    return inside;
}

// Over the filled part the value shows in the background colour, over the rest in the bar's.
void pbDrawValue(HPS hps, const RECTL& frame, const RECTL& filled, const BarLook& look, USHORT labelHeight)
{
    PbText text = pbPercent(look.value);
    const USHORT width = USHORT(pbTextBox(hps, text).width);
    POINTL at { frame.xLeft + (frame.xRight - frame.xLeft) / 2 - width / 2,
        frame.yBottom + (frame.yTop - frame.yBottom) / 2 - labelHeight / 2 };
    GpiSetColor(hps, SYSCLR_DIALOGBACKGROUND);
    GpiCharStringAt(hps, &at, text.length, text.chars);
    GpiSetColor(hps, look.color);
    RECTL excluded = filled;
    GpiExcludeClipRectangle(hps, &excluded);
    GpiCharStringAt(hps, &at, text.length, text.chars);
}

// A presentation parameter's colour is RGB, which a space in index mode refuses: the strip is
// filled in RGB mode, and the space goes back to its default table for the labels.
void pbFillStrip(HPS hps, RECTL strip, const BarLook& look)
{
    if (look.style & PBS_WHITELABELS) {
        WinFillRect(hps, &strip, CLR_WHITE);
    } else if (look.stripRgb) {
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        WinFillRect(hps, &strip, *look.stripRgb);
        GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr);
    } else {
        WinFillRect(hps, &strip, SYSCLR_DIALOGBACKGROUND);
    }
}

void pbDrawStrip(HPS hps, const RECTL& strip, const BarLook& look, const LabelMetrics& labels)
{
    pbFillStrip(hps, strip, look);
    const LONG height = labels.height;
    // From the near end of the strip to the far one: 0, half the maximum, the maximum.
    const unsigned values[] = { 0u, unsigned(look.maximum / 2), unsigned(look.maximum) };
    for (int end = 0; end < 3; ++end) {
        PbText text = pbPercent(values[end]);
        const LONG width = pbTextBox(hps, text).width;
        POINTL at {};
        if (look.style & (PBS_LABELSRIGHT | PBS_LABELSLEFT)) {
            at.x = (look.style & PBS_LABELSRIGHT) ? strip.xLeft + PB_STRIP_GAP
                                                  : strip.xRight - PB_STRIP_GAP - width;
            const LONG rows[]
                = { strip.yBottom, (strip.yBottom + strip.yTop) / 2 - height / 2, strip.yTop - height };
            at.y = rows[end];
        } else {
            const LONG columns[]
                = { strip.xLeft, (strip.xLeft + strip.xRight) / 2 - width / 2, strip.xRight - width };
            at.x = columns[end];
            at.y = (look.style & PBS_LABELSTOP) ? strip.yBottom + PB_STRIP_GAP
                                                : strip.yTop - height - PB_STRIP_GAP;
        }
        GpiCharStringAt(hps, &at, text.length, text.chars);
    }
}

void pbDraw(HPS hps, const RECTL& window, const BarLook& look, PbPart part)
{
    const LONG foreground = GpiQueryColor(hps);
    LabelMetrics labels;
    if (!(look.style & PBS_NOTEXT))
        labels = pbLabelMetrics(hps, look);
    const BarLayout layout = pbLayout(window, look.style, labels);

    RECTL inside = layout.bar;
    WinFillRect(hps, &inside, SYSCLR_DIALOGBACKGROUND);
    WinDrawBorder(hps, &inside, 1, 1, SYSCLR_BUTTONDARK, SYSCLR_BUTTONMIDDLE, DB_RAISED);
    WinInflateRect(NULLHANDLE, &inside, -1, -1);
    RECTL filled = pbFilled(inside, look);
    WinFillRect(hps, &filled, look.color);
    if (look.style & PBS_NOTEXT)
        return;
    // The labels follow the value text only at a paint, and the strip never meets the bar, so
    // the clip that the value text leaves behind does not reach them.
    pbDrawValue(hps, layout.bar, filled, look, labels.height);
    if (part == PbPart::Bar)
        return;
    GpiSetColor(hps, foreground);
    pbDrawStrip(hps, layout.strip, look, labels);
}

BarLook pbLookOf(HWND hwnd, PbPart part)
{
    BarLook look;
    look.style = WinQueryWindowULong(hwnd, QWL_STYLE) & 0xffff;
    if (!(look.style & PBS_PLACEMENT))
        look.style |= PBS_LABELSBOTTOM;
    look.color = LONG(WinQueryWindowULong(hwnd, PBW_COLOR));
    look.maximum = WinQueryWindowUShort(hwnd, PBW_MAXIMUM);
    look.value = WinQueryWindowUShort(hwnd, PBW_VALUE);
    ULONG rgb = 0;
    if (part == PbPart::Everything
        && WinQueryPresParam(hwnd, PP_BACKGROUNDCOLOR, 0, nullptr, sizeof rgb, &rgb, 0) == sizeof rgb)
        look.stripRgb = LONG(rgb & 0xffffff);
    return look;
}

RECTL pbWindowRect(HWND hwnd)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    return rect;
}

void pbRedrawBar(HWND hwnd)
{
    HPS hps = WinGetPS(hwnd);
    if (!hps)
        return;
    pbDraw(hps, pbWindowRect(hwnd), pbLookOf(hwnd, PbPart::Bar), PbPart::Bar);
    WinReleasePS(hps);
}

MRESULT pbCreate(HWND hwnd)
{
    WinSetWindowULong(hwnd, PBW_COLOR, ULONG(SYSCLR_ACTIVETITLE));
    WinSetWindowUShort(hwnd, PBW_MAXIMUM, PB_DEFAULT_MAXIMUM);
    WinSetWindowUShort(hwnd, PBW_VALUE, 0);
    return 0;
}

MRESULT pbPaint(HWND hwnd)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (!hps)
        return 0;
    pbDraw(hps, pbWindowRect(hwnd), pbLookOf(hwnd, PbPart::Everything), PbPart::Everything);
    WinEndPaint(hps);
    return 0;
}

MRESULT pbSetValue(HWND hwnd, USHORT value)
{
    value = std::min(value, WinQueryWindowUShort(hwnd, PBW_MAXIMUM));
    if (value == WinQueryWindowUShort(hwnd, PBW_VALUE))
        return 0;   // an unchanged value draws nothing
    WinSetWindowUShort(hwnd, PBW_VALUE, value);
    pbRedrawBar(hwnd);
    return 0;
}

MRESULT pbSetMaximum(HWND hwnd, USHORT maximum)
{
    WinSetWindowUShort(hwnd, PBW_MAXIMUM, maximum);
    if (WinQueryWindowUShort(hwnd, PBW_VALUE) > maximum)
        WinSetWindowUShort(hwnd, PBW_VALUE, maximum);
    pbRedrawBar(hwnd);
    return 0;
}

MRESULT pbSetColor(HWND hwnd, LONG color)
{
    WinSetWindowULong(hwnd, PBW_COLOR, ULONG(color));
    pbRedrawBar(hwnd);
    return 0;
}

}

MRESULT EXPENTRY PercentBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return pbCreate(hwnd);
    case WM_PAINT: return pbPaint(hwnd);
    case PBM_SETVALUE: return pbSetValue(hwnd, SHORT1FROMMP(mp1));
    case PBM_SETMAXIMUM: return pbSetMaximum(hwnd, SHORT1FROMMP(mp1));
    case PBM_SETCOLOR: return pbSetColor(hwnd, LONGFROMMP(mp1));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

BOOL APIENTRY PercentBarRegister(HAB hab)
{
    return WinRegisterClass(hab, "PERCENTBAR", PercentBarWndProc, CS_SIZEREDRAW, PB_WORDS);
}
