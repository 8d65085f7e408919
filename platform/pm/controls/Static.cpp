// Static.cpp: WC_STATIC: text with DT_* alignment in its style, group boxes, and filled or
// framed rectangles. Colours come from the presentation parameters (PP_FOREGROUNDCOLOR,
// PP_BACKGROUNDCOLOR, or their index forms), else the dialog's. Group boxes let the mouse
// through to the controls they hold.
#include "ControlLook.h"
#include "Controls.h"

#include <algorithm>
#include <string>

namespace controls {

namespace {

    // Draws labels, group boxes, rectangles and frames from the window's own style, text and
    // colours, and keeps no state between messages. On WM_PAINT, stPaint gathers these into a
    // StaticLook, and stDraw picks the routine by the kind bits of the style. A change of text,
    // colour or enabling goes through stChanged, which lets the default procedure store it and
    // then asks for a repaint. Group boxes get extra care twice: stPaint clips their siblings out
    // before drawing, and stHitTest makes them transparent to the mouse.
    constexpr ULONG SS_KIND_MASK = 0x007f;
    // Only these bits of the style are used for text, so the kind bits never reach WinDrawText as
    // drawing flags.
    constexpr ULONG SS_TEXT_FLAGS
        = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_MNEMONIC | DT_WORDBREAK;
    constexpr LONG SS_GROUP_INDENT = 6;

    // One paint's worth of input, with the colours already resolved, so the drawing routines need
    // only a presentation space and a rectangle.
    struct StaticLook {
        ULONG style = SS_TEXT;
        std::string text;
        LONG foreground = LOOK_BLACK;
        LONG background = LOOK_FACE;
        bool enabled = true;
    };

    void stDrawGroupBox(HPS hps, const RECTL& rect, const StaticLook& look)
    {
        lookFill(hps, rect, look.background);
        FontBox font = lookFontBox(hps);
        // Lowers the top edge so that it runs through the middle of the title: with yTop 100 and a
        // font height of 16 the line lies near 92 and the title spans 84 to 100. The minimum of 1
        // keeps the edge inside the rectangle for a tiny font.
        LONG line = rect.yTop - std::max<LONG>(1, font.height / 2);
        // Two outlines shifted by one pixel in each direction give the etched look. The dark one
        // is drawn last and wins where they cross.
        RECTL dark { rect.xLeft, rect.yBottom + 1, rect.xRight - 1, line + 1 };
        RECTL light { rect.xLeft + 1, rect.yBottom, rect.xRight, line };
        lookLine(hps, light.xLeft, light.yBottom, light.xLeft, light.yTop - 1, LOOK_LIGHT);
        lookLine(hps, light.xLeft, light.yTop - 1, light.xRight - 1, light.yTop - 1, LOOK_LIGHT);
        lookLine(hps, light.xRight - 1, light.yTop - 1, light.xRight - 1, light.yBottom, LOOK_LIGHT);
        lookLine(hps, light.xRight - 1, light.yBottom, light.xLeft, light.yBottom, LOOK_LIGHT);
        lookLine(hps, dark.xLeft, dark.yBottom, dark.xLeft, dark.yTop - 1, LOOK_DARK);
        lookLine(hps, dark.xLeft, dark.yTop - 1, dark.xRight - 1, dark.yTop - 1, LOOK_DARK);
        lookLine(hps, dark.xRight - 1, dark.yTop - 1, dark.xRight - 1, dark.yBottom, LOOK_DARK);
        lookLine(hps, dark.xRight - 1, dark.yBottom, dark.xLeft, dark.yBottom, LOOK_DARK);
        if (look.text.empty())
            return;
        Mnemonic text = lookParseMnemonic(look.text);
        LONG x = rect.xLeft + SS_GROUP_INDENT;
        LONG width = lookTextWidth(hps, text.text);
        // Clears a gap in the top edge with two pixels of margin around the title, so it has to
        // come after the lines. The right end is held back from the border for a title wider than
        // the box.
        RECTL behind { x - 2, rect.yTop - font.height, std::min(x + width + 2, rect.xRight - 2), rect.yTop };
        lookFill(hps, behind, look.background);
        lookDrawMnemonic(hps, text, x, rect.yTop - font.height + font.descender, behind,
            look.enabled ? look.foreground : LOOK_DISABLEDTEXT);
    }

    // The right and top sides of a rectangle lie just outside it, hence the - 1: a width of 50
    // from 0 puts the right line at 49.
    void stDrawFrame(HPS hps, const RECTL& rect, LONG color)
    {
        lookLine(hps, rect.xLeft, rect.yBottom, rect.xLeft, rect.yTop - 1, color);
        lookLine(hps, rect.xLeft, rect.yTop - 1, rect.xRight - 1, rect.yTop - 1, color);
        lookLine(hps, rect.xRight - 1, rect.yTop - 1, rect.xRight - 1, rect.yBottom, color);
        lookLine(hps, rect.xRight - 1, rect.yBottom, rect.xLeft, rect.yBottom, color);
    }

    void stDrawText(HPS hps, const RECTL& rect, const StaticLook& look)
    {
        // Filled here because the text flags hold no DT_ERASERECT; an empty text therefore still
        // clears its old contents.
        lookFill(hps, rect, look.background);
        if (look.text.empty())
            return;
        ULONG flags = look.style & SS_TEXT_FLAGS;
        LONG color = look.enabled ? look.foreground : LOOK_DISABLEDTEXT;
        // WinDrawText handles text with nothing to underline, including word wrapping. Without
        // DT_MNEMONIC a '~' is an ordinary character and is drawn as such.
        if ((flags & DT_MNEMONIC) == 0 || look.text.find('~') == std::string::npos) {
            // WinDrawText takes a writable rectangle and text, so it is given copies of the const
            // ones.
            RECTL box = rect;
            std::string text = look.text;
            WinDrawText(hps, static_cast<LONG>(text.size()), text.data(), &box, color, look.background,
                flags & ~static_cast<ULONG>(DT_MNEMONIC));
            return;
        }
        // A mnemonic is drawn by hand so that its underline sits under the right letter.
        FontBox font = lookFontBox(hps);
        Mnemonic text = lookParseMnemonic(look.text);
        LONG width = lookTextWidth(hps, text.text);
        LONG x = rect.xLeft;
        // Centring is tested first and wins if both bits are set; with neither, the text starts at
        // the left edge.
        if (flags & DT_CENTER)
            x = rect.xLeft + (rect.xRight - rect.xLeft - width) / 2;
        else if (flags & DT_RIGHT)
            x = rect.xRight - width;
        // Here top is the upper edge of the text line, with y growing upwards. In a rectangle 30
        // high with font height 14, DT_VCENTER moves it down by (30 - 14) / 2 = 8.
        LONG top = rect.yTop;
        if (flags & DT_VCENTER)
            top = rect.yTop - (rect.yTop - rect.yBottom - font.height) / 2;
        else if (flags & DT_BOTTOM)
            top = rect.yBottom + font.height;
        // From the top edge, one font height down is the bottom of the line, and the descender
        // brings that up to the baseline.
        lookDrawMnemonic(hps, text, x, top - font.height + font.descender, rect, color);
    }

    void stDraw(HPS hps, const RECTL& rect, const StaticLook& look)
    {
        switch (look.style & SS_KIND_MASK) {
        case SS_GROUPBOX: stDrawGroupBox(hps, rect, look); return;
        case SS_FGNDRECT: lookFill(hps, rect, look.foreground); return;
        case SS_BKGNDRECT: lookFill(hps, rect, look.background); return;
        case SS_HALFTONERECT: lookFill(hps, rect, LOOK_DARK); return;
        case SS_FGNDFRAME: stDrawFrame(hps, rect, look.foreground); return;
        case SS_BKGNDFRAME: stDrawFrame(hps, rect, look.background); return;
        case SS_HALFTONEFRAME: stDrawFrame(hps, rect, LOOK_DARK); return;
        // SS_TEXT and any kind not listed above are drawn as text.
        default: stDrawText(hps, rect, look); return;
        }
    }

    // A group box lies over the controls it holds and shows through to them: it paints the
    // background around its siblings and leaves them alone.
    void stExcludeSiblings(HWND hwnd, HPS hps)
    {
        SWP self {};
        WinQueryWindowPos(hwnd, &self);
        HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        // Walks the parent's children from the topmost down, so siblings both above and below the
        // group box are found.
        for (HWND sibling = WinQueryWindow(parent, QW_TOP); sibling;
             sibling = WinQueryWindow(sibling, QW_NEXT)) {
            // A hidden sibling paints nothing itself, so its area must stay in the clip region and
            // receive the background.
            if (sibling == hwnd || !WinIsWindowVisible(sibling))
                continue;
            SWP pos {};
            WinQueryWindowPos(sibling, &pos);
            // Both positions are relative to the parent, while clipping works in this window's
            // coordinates. With the box at (10, 10), a sibling at (30, 25) sized 50 by 20 becomes
            // 20, 15, 70, 35.
            RECTL r { pos.x - self.x, pos.y - self.y, pos.x - self.x + pos.cx, pos.y - self.y + pos.cy };
            GpiExcludeClipRectangle(hps, &r);
        }
    }

    MRESULT stPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        StaticLook look;
        look.style = lookStyle(hwnd);
        look.text = lookWindowText(hwnd);
        look.foreground = lookPresColor(hwnd, hps, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, LOOK_BLACK);
        look.background = lookPresColor(hwnd, hps, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, LOOK_FACE);
        look.enabled = WinIsWindowEnabled(hwnd);
        lookUseRgb(hps);
        // Has to come before stDraw, since clipping affects only what is drawn afterwards; the
        // box's background fill would otherwise cover its controls.
        if ((look.style & SS_KIND_MASK) == SS_GROUPBOX)
            stExcludeSiblings(hwnd, hps);
        stDraw(hps, lookWindowRect(hwnd), look);
        WinEndPaint(hps);
        return 0;
    }

    MRESULT stHitTest(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        // HT_TRANSPARENT makes the window manager carry on its search with the windows beneath.
        if ((lookStyle(hwnd) & SS_KIND_MASK) == SS_GROUPBOX)
            return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
        return WinDefWindowProc(hwnd, WM_HITTEST, mp1, mp2);
    }

    MRESULT stChanged(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // The default procedure runs first so that the new text, colour or state is in place by
        // the time the repaint reads it.
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }

    MRESULT EXPENTRY StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case WM_PAINT: return stPaint(hwnd);
        case WM_HITTEST: return stHitTest(hwnd, mp1, mp2);
        case WM_SETWINDOWPARAMS:
        case WM_PRESPARAMCHANGED:
        case WM_ENABLE: return stChanged(hwnd, msg, mp1, mp2);
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_STATIC);
        // Answers from the current window text, so a changed label brings its new mnemonic with
        // it.
        case WM_MATCHMNEMONIC: return MRFROMLONG(lookMatchesMnemonic(lookWindowText(hwnd), CHAR1FROMMP(mp1)));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

// No window words are reserved, as each paint reads its input afresh.
bool registerStatic(HAB hab) { return WinRegisterClass(hab, WC_STATIC, StaticWndProc, 0, 0); }

}
