// ControlLook.h: what every standard control shares: the platform's colours, the 3-D edges,
// presentation-parameter colours, window text and mnemonics ("~File"), and the owner
// notifications. Controls paint in RGB mode, so presentation-parameter colours apply as given
// and the system colours (negative indices) keep their meaning.
#pragma once

#include "vlpmctl.h"

#include <string>
#include <string_view>

namespace controls {

// The platform's look, in RGB.
constexpr LONG LOOK_FACE = 0xCCCCCC;    // pale grey faces and dialog backgrounds
constexpr LONG LOOK_DARK = 0x808080;    // shadow edges
constexpr LONG LOOK_LIGHT = 0xFFFFFF;   // lit edges
constexpr LONG LOOK_BLACK = 0x000000;
constexpr LONG LOOK_FIELD = 0xFFFFFF;    // entry fields and lists
constexpr LONG LOOK_HILITE = 0x000080;   // selected items
constexpr LONG LOOK_HILITETEXT = 0xFFFFFF;
constexpr LONG LOOK_DISABLEDTEXT = 0x808080;

// Switches the presentation space to RGB mode.
void lookUseRgb(HPS hps);

// The window's colour from its presentation parameters (the RGB one or the index one, looked
// up through hps), or fallback when neither is set on it or its owners.
LONG lookPresColor(HWND hwnd, HPS hps, ULONG ppRgb, ULONG ppIndex, LONG fallback);

enum class Edge { Raised, Sunken };

// A one-pixel edge along the inside of rect: lit top and left for Raised, the reverse for Sunken.
void lookDrawEdge(HPS hps, const RECTL& rect, Edge edge);
// Two-pixel edge: the outer pair as LookDrawEdge, the inner pair one step softer. Returns rect
// shrunk by 2.
RECTL lookDrawEdge2(HPS hps, const RECTL& rect, Edge edge);
void lookFill(HPS hps, const RECTL& rect, LONG color);
void lookLine(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, LONG color);
// A dotted rectangle along the inside of rect: the keyboard focus.
void lookDrawFocus(HPS hps, const RECTL& rect);

struct FontBox {
    LONG height = 0;   // maximum baseline extent
    LONG descender = 0;
    LONG aveWidth = 0;
};
FontBox lookFontBox(HPS hps);
LONG lookTextWidth(HPS hps, std::string_view text);

// A text with its mnemonic: "~File" is "File" with index 0 underlined; "~~" is a tilde.
struct Mnemonic {
    std::string text;
    int index = -1;   // -1: none
};
Mnemonic lookParseMnemonic(std::string_view text);
// Whether key (a character typed) is the mnemonic of text, without regard to case.
bool lookMatchesMnemonic(std::string_view text, unsigned char key);
// Draws a text with its mnemonic underlined, starting at (x, baseline y), clipped to clip.
void lookDrawMnemonic(HPS hps, const Mnemonic& text, LONG x, LONG y, const RECTL& clip, LONG color);

// Answers WM_QUERYWINDOWPARAMS for a control that keeps its own text; never writes past the
// caller's buffer (cchText bytes).
MRESULT lookQueryTextParams(PWNDPARAMS params, const std::string& text);

// The window text as WinQueryWindowText gives it.
std::string lookWindowText(HWND hwnd);
RECTL lookWindowRect(HWND hwnd);
USHORT lookId(HWND hwnd);
ULONG lookStyle(HWND hwnd);
bool lookHasFocus(HWND hwnd);

// WM_CONTROL to the owner, sent: mp1 = MPFROM2SHORT(id, code), mp2 = info.
MRESULT lookNotify(HWND hwnd, USHORT code, MPARAM info);

}
