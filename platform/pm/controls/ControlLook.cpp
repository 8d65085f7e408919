// ControlLook.cpp: colours, edges, text measuring and mnemonics shared by the standard controls.
#include "ControlLook.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace controls {

// Switches the presentation space to RGB mode, so that colour arguments are RGB values and not
// table indexes. The drawing helpers here rely on it having been called.
void lookUseRgb(HPS hps) { GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr); }

LONG lookPresColor(HWND hwnd, HPS hps, ULONG ppRgb, ULONG ppIndex, LONG fallback)
{
    ULONG found = 0;
    LONG value = 0;
    // Asks for both forms of the colour in one query. Any length other than that of a LONG,
    // including zero for a parameter that is not set, gives the fallback.
    if (WinQueryPresParam(hwnd, ppRgb, ppIndex, &found, sizeof value, &value, 0) != sizeof value)
        return fallback;
    // found tells which of the two ids matched; an index is translated, so callers get an RGB
    // value either way.
    if (found == ppIndex)
        return GpiQueryRGBColor(hps, 0, value);
    return value;
}

void lookFill(HPS hps, const RECTL& rect, LONG color)
{
    // WinFillRect takes a pointer to a non-const rectangle, hence the copy.
    RECTL r = rect;
    WinFillRect(hps, &r, color);
}

// Both end points belong to the line, so callers pass xRight - 1 and yTop - 1 for the last pixels
// of a rectangle. The current colour and position of hps are changed.
void lookLine(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, LONG color)
{
    POINTL from { x1, y1 };
    POINTL to { x2, y2 };
    GpiSetColor(hps, color);
    GpiMove(hps, &from);
    GpiLine(hps, &to);
}

namespace {

    void lookEdgePair(HPS hps, const RECTL& r, LONG litColor, LONG shadowColor)
    {
        // Below two pixels the opposite sides would fall on each other.
        if (r.xRight - r.xLeft < 2 || r.yTop - r.yBottom < 2)
            return;
        lookLine(hps, r.xLeft, r.yBottom, r.xLeft, r.yTop - 1, litColor);
        lookLine(hps, r.xLeft, r.yTop - 1, r.xRight - 1, r.yTop - 1, litColor);
        lookLine(hps, r.xRight - 1, r.yTop - 1, r.xRight - 1, r.yBottom, shadowColor);
        // Stops one pixel short of the left side, so the lower left corner keeps the lit colour.
        lookLine(hps, r.xRight - 1, r.yBottom, r.xLeft + 1, r.yBottom, shadowColor);
    }

    RECTL lookShrink(const RECTL& r, LONG by)
    {
        return { r.xLeft + by, r.yBottom + by, r.xRight - by, r.yTop - by };
    }

}

void lookDrawEdge(HPS hps, const RECTL& rect, Edge edge)
{
    if (edge == Edge::Raised)
        lookEdgePair(hps, rect, LOOK_LIGHT, LOOK_DARK);
    else
        lookEdgePair(hps, rect, LOOK_DARK, LOOK_LIGHT);
}

// Draws two one-pixel rings, the second inside the first, and returns what is left: 20 by 10
// becomes 16 by 6. The rectangle shrinks by 2 on each side even when it was too small for the
// rings to be drawn.
RECTL lookDrawEdge2(HPS hps, const RECTL& rect, Edge edge)
{
    if (edge == Edge::Raised) {
        lookEdgePair(hps, rect, LOOK_LIGHT, LOOK_BLACK);
        lookEdgePair(hps, lookShrink(rect, 1), LOOK_FACE, LOOK_DARK);
    } else {
        lookEdgePair(hps, rect, LOOK_DARK, LOOK_LIGHT);
        lookEdgePair(hps, lookShrink(rect, 1), LOOK_BLACK, LOOK_FACE);
    }
    return lookShrink(rect, 2);
}

void lookDrawFocus(HPS hps, const RECTL& rect)
{
    GpiSetColor(hps, LOOK_BLACK);
    // Every second pixel is set, which makes the line dotted: from 0 to 5 these are 0, 2 and 4.
    for (LONG x = rect.xLeft; x < rect.xRight; x += 2) {
        POINTL bottom { x, rect.yBottom };
        POINTL top { x, rect.yTop - 1 };
        GpiSetPel(hps, &bottom);
        GpiSetPel(hps, &top);
    }
    for (LONG y = rect.yBottom; y < rect.yTop; y += 2) {
        POINTL left { rect.xLeft, y };
        POINTL right { rect.xRight - 1, y };
        GpiSetPel(hps, &left);
        GpiSetPel(hps, &right);
    }
}

FontBox lookFontBox(HPS hps)
{
    FONTMETRICS metrics {};
    // Without metrics a plausible small font is assumed, so that layouts do not collapse to zero
    // height.
    if (!GpiQueryFontMetrics(hps, sizeof metrics, &metrics))
        return { 12, 2, 6 };
    return { metrics.lMaxBaselineExt, metrics.lMaxDescender, metrics.lAveCharWidth };
}

LONG lookTextWidth(HPS hps, std::string_view text)
{
    if (text.empty())
        return 0;
    POINTL box[TXTBOX_COUNT] {};
    std::string copy(text);
    if (!GpiQueryTextBox(hps, static_cast<LONG>(copy.size()), copy.data(), TXTBOX_COUNT, box))
        return 0;
    // The concatenation point is where a following string would start, so this is the advance
    // width, trailing spaces included.
    return box[TXTBOX_CONCAT].x;
}

// Strips the tildes and notes the place of the marked letter: "E~xit" gives "Exit" with index 1. A
// doubled tilde stands for a literal one, so "A~~B" gives "A~B" and no mnemonic.
Mnemonic lookParseMnemonic(std::string_view text)
{
    Mnemonic result;
    result.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '~') {
            result.text += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '~') {
            result.text += '~';
            ++i;
            continue;
        }
        // Only the first mark counts. A tilde at the very end is dropped without setting the
        // index, so a non-negative index always refers to a character in the text.
        if (result.index < 0 && i + 1 < text.size())
            result.index = static_cast<int>(result.text.size());
    }
    return result;
}

bool lookMatchesMnemonic(std::string_view text, unsigned char key)
{
    Mnemonic m = lookParseMnemonic(text);
    if (m.index < 0)
        return false;
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 may have.
    return std::tolower(static_cast<unsigned char>(m.text[m.index])) == std::tolower(key);
}

void lookDrawMnemonic(HPS hps, const Mnemonic& text, LONG x, LONG y, const RECTL& clip, LONG color)
{
    if (text.text.empty())
        return;
    GpiSetColor(hps, color);
    POINTL start { x, y };
    RECTL box = clip;
    std::string copy = text.text;
    GpiCharStringPosAt(hps, &start, &box, CHS_CLIP, static_cast<LONG>(copy.size()), copy.data(), nullptr);
    if (text.index < 0)
        return;
    // The letter's extent is the difference between two prefix widths. If the text before it is 10
    // wide and 17 with it, the underline runs from x + 10 to x + 16.
    LONG from = x + lookTextWidth(hps, std::string_view(text.text).substr(0, text.index));
    LONG to = x + lookTextWidth(hps, std::string_view(text.text).substr(0, text.index + 1)) - 1;
    // One pixel below the baseline. The line is not covered by the text's CHS_CLIP, so it is
    // checked against clip by hand.
    LONG underline = y - 1;
    if (underline >= clip.yBottom && underline < clip.yTop)
        lookLine(hps, std::max(from, clip.xLeft), underline, std::min(to, clip.xRight - 1), underline, color);
}

MRESULT lookQueryTextParams(PWNDPARAMS params, const std::string& text)
{
    if (!params)
        return MRFROMLONG(FALSE);
    if (params->fsStatus & WPM_CCHTEXT)
        params->cchText = static_cast<ULONG>(text.size());
    if ((params->fsStatus & WPM_TEXT) && params->pszText && params->cchText > 0) {
        // With WPM_TEXT alone, cchText comes in as the buffer size with room for the terminator
        // and goes out as the length copied. A buffer of 10 takes 9 characters of a longer text.
        size_t length = std::min<size_t>(text.size(), params->cchText - 1);
        std::memcpy(params->pszText, text.data(), length);
        params->pszText[length] = '\0';
        params->cchText = static_cast<ULONG>(length);
    }
    // The control data and presentation parameters are reported as having no size.
    if (params->fsStatus & WPM_CBCTLDATA)
        params->cbCtlData = 0;
    if (params->fsStatus & WPM_CBPRESPARAMS)
        params->cbPresParams = 0;
    return MRFROMLONG(TRUE);
}

std::string lookWindowText(HWND hwnd)
{
    LONG length = WinQueryWindowTextLength(hwnd);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    // The text may change between the two queries, so the string is built from the length returned
    // here and not from the first one. A longer text is cut to the buffer.
    LONG got = WinQueryWindowText(hwnd, length + 1, buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(std::max<LONG>(got, 0)));
}

RECTL lookWindowRect(HWND hwnd)
{
    // Starts out zeroed, so a failed query yields an empty rectangle.
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    return rect;
}

USHORT lookId(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

ULONG lookStyle(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

bool lookHasFocus(HWND hwnd) { return WinQueryFocus(HWND_DESKTOP) == hwnd; }

MRESULT lookNotify(HWND hwnd, USHORT code, MPARAM info)
{
    // Sent, not posted, so the owner has handled the notification when this returns and its answer
    // can be passed back. The control's id goes in the low half of the first parameter and the
    // code in the high half.
    return WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_CONTROL, MPFROM2SHORT(lookId(hwnd), code), info);
}

}
