// SpinButton.cpp: WC_SPINBUTTON, a field with up and down arrows that steps through a range of
// numbers (SPBM_SETLIMITS) or an array of texts (SPBM_SETARRAY), wrapping at either end. The
// user may also type; what was typed becomes the value when the owner asks for it with
// SPBM_QUERYVALUE, under the update rule that asks.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"
#include "EditText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace controls {

namespace {

    // Steps a value through its range and shows it in an editable field, one heap-allocated
    // SpinButton per window. SpinButtonWndProc unpacks each message and hands it to a handler,
    // which reaches the shared state through the pointer in the window words. Arrow presses, timer
    // ticks, the up and down keys and the spin messages all meet in spSpin, which ends in
    // spSetValue, where value and text are brought together and a change is announced. Typing
    // touches only the text, so text and value may differ until spQueryValue parses the one into
    // the other. The pointer is set in WM_CREATE and cleared in WM_DESTROY, and handlers may run
    // only between the two.
    constexpr size_t SP_DEFAULT_LIMIT = 255;
    constexpr LONG SP_ARROW_WIDTH = 14;
    constexpr ULONG SP_REPEAT_TIMER = 1;
    constexpr ULONG SP_FIRST_DELAY_MS = 300;
    constexpr ULONG SP_REPEAT_MS = 80;

    enum class Arrow { None, Up, Down };

    // The array decides the mode: with entries in it value is an index and the limits are ignored,
    // without them value is a number. The limits keep their last setting while an array is in use.
    struct SpinButton {
        EditText field { SP_DEFAULT_LIMIT };
        std::vector<std::string> array;   // empty: numeric
        LONG lower = 0;
        LONG upper = 0;
        LONG value = 0;   // the number, or the index into array
        // Besides choosing which arrow is drawn sunken, this tells spTimer whether to go on
        // repeating and spButtonUp whether there is a spin to end.
        Arrow pressed = Arrow::None;
    };

    // Handlers use the result without a null check, because SpinButtonWndProc turns away messages
    // other than WM_CREATE while the pointer is null.
    SpinButton* spData(HWND hwnd) { return static_cast<SpinButton*>(WinQueryWindowPtr(hwnd, 0)); }

    std::string spValueText(const SpinButton& sp)
    {
        // An index outside the array yields empty text instead of a read past its end.
        if (!sp.array.empty())
            return sp.value >= 0 && sp.value < static_cast<LONG>(sp.array.size()) ? sp.array[sp.value]
                                                                                  : std::string();
        return std::to_string(sp.value);
    }

    // Rewrites the text from the value and puts the caret at its end, without notifying. spCreate
    // calls it directly, so a new control shows its 0 without raising SPBN_CHANGE.
    void spShowValue(HWND hwnd, SpinButton& sp)
    {
        sp.field.setText(spValueText(sp));
        sp.field.moveTo(sp.field.text().size(), Extend::No);
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }

    void spSetValue(HWND hwnd, SpinButton& sp, LONG value)
    {
        // This must be worked out before value and text are overwritten. Comparing the text as
        // well catches typed leftovers: with value 5 and "7x" in the field, setting 5 again still
        // replaces what the user sees, so it counts as a change.
        bool changed = value != sp.value || sp.field.text() != spValueText(sp);
        sp.value = value;
        spShowValue(hwnd, sp);
        if (changed)
            lookNotify(hwnd, SPBN_CHANGE, MPFROMHWND(hwnd));
    }

    // One step up or down, wrapping from one end of the range to the other.
    void spSpin(HWND hwnd, SpinButton& sp, LONG steps)
    {
        LONG first = sp.array.empty() ? sp.lower : 0;
        LONG last = sp.array.empty() ? sp.upper : static_cast<LONG>(sp.array.size()) - 1;
        // An empty range has nothing to step to, and returning here keeps the span below from
        // being zero or negative as a divisor.
        if (last < first)
            return;
        // Limits far apart would overflow LONG arithmetic, so the sum is done in 64 bits.
        int64_t span = static_cast<int64_t>(last) - first + 1;
        // The remainder of a negative number is negative in C++, hence the added span and second
        // remainder. With limits 1 to 10 and value 1, one step down gives (0 - 1) % 10 = -1, then
        // 9, so the value becomes 10. Steps larger than the span wrap the same way.
        int64_t at = ((static_cast<int64_t>(sp.value) - first + steps) % span + span) % span;
        spSetValue(hwnd, sp, static_cast<LONG>(first + at));
    }

    // What the field holds as a value: for numbers, the number and whether it lies in range.
    struct Typed {
        // Also set for an array match. Set with valid clear, it marks a number outside the limits,
        // the one case spQueryValue can clamp.
        bool isNumber = false;
        bool valid = false;
        LONG value = 0;
    };

    // Reads the text without changing anything, so the caller decides whether the result becomes
    // the value.
    Typed spParse(const SpinButton& sp)
    {
        const std::string& text = sp.field.text();
        Typed typed;
        if (!sp.array.empty()) {
            // The match is exact, including case, and the first of several equal entries wins.
            for (size_t i = 0; i < sp.array.size(); ++i)
                if (sp.array[i] == text) {
                    typed = { true, true, static_cast<LONG>(i) };
                    break;
                }
            return typed;
        }
        LONG number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text has to be consumed, so "12a" is refused although 12 was read. A number
        // too large for LONG sets error and counts as no number at all, so it is not clamped
        // later.
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return typed;
        typed.isNumber = true;
        typed.value = number;
        typed.valid = number >= sp.lower && number <= sp.upper;
        return typed;
    }

    // Returns whether the typed text was valid, even when an invalid one has just been replaced by
    // a usable value.
    MRESULT spQueryValue(HWND hwnd, PVOID out, USHORT bufferSize, USHORT rule)
    {
        SpinButton* sp = spData(hwnd);
        Typed typed = spParse(*sp);
        if (rule != SPBQ_DONOTUPDATE) {
            if (typed.valid)
                spSetValue(hwnd, *sp, typed.value);
            else if (rule == SPBQ_ALWAYSUPDATE)
                spSetValue(
                    hwnd, *sp, typed.isNumber ? std::clamp(typed.value, sp->lower, sp->upper) : sp->value);
        }
        // Read after the update, so a clamped "250" reports 100 together with a FALSE return.
        LONG result = typed.valid ? typed.value : sp->value;
        if (!out)
            return MRFROMLONG(typed.valid);
        // Only an array with a buffer size gives text; otherwise out must have room for a LONG,
        // which receives the number or, for an array with size 0, the index.
        if (!sp->array.empty() && bufferSize > 0) {
            // Without an update the caller gets the raw text, which may match no entry; under the
            // other rules it gets the entry that value selects.
            std::string text = rule == SPBQ_DONOTUPDATE ? sp->field.text() : spValueText(*sp);
            // One byte is kept for the terminator, so a buffer of 4 holds at most 3 characters.
            size_t length = std::min<size_t>(text.size(), bufferSize - 1u);
            std::memcpy(out, text.data(), length);
            static_cast<char*>(out)[length] = '\0';
        } else {
            *static_cast<PLONG>(out) = result;
        }
        return MRFROMLONG(typed.valid);
    }

    MRESULT spSetLimits(HWND hwnd, LONG upper, LONG lower)
    {
        SpinButton* sp = spData(hwnd);
        sp->array.clear();
        sp->lower = lower;
        sp->upper = upper;
        // std::clamp needs its bounds in order, and the inner max provides that when upper is
        // below lower: 10 and 5 give the value 10. An index left from an array is clamped here as
        // a plain number.
        spSetValue(hwnd, *sp, std::clamp(sp->value, lower, std::max(lower, upper)));
        return MRFROMLONG(TRUE);
    }

    // Copies the texts, so the caller's strings need not outlive the message. An empty list leaves
    // the control numeric.
    MRESULT spSetArray(HWND hwnd, const PSZ* texts, USHORT count)
    {
        SpinButton* sp = spData(hwnd);
        sp->array.clear();
        // A null list adds nothing, and a null entry becomes empty text so that later indexes
        // still match the caller's.
        for (USHORT i = 0; texts && i < count; ++i)
            sp->array.emplace_back(texts[i] ? texts[i] : "");
        spSetValue(hwnd, *sp, 0);
        return MRFROMLONG(TRUE);
    }

    // Refuses a value outside the range and leaves everything as it was, unlike spSetLimits, which
    // clamps.
    MRESULT spSetCurrentValue(HWND hwnd, LONG value)
    {
        SpinButton* sp = spData(hwnd);
        LONG first = sp->array.empty() ? sp->lower : 0;
        LONG last = sp->array.empty() ? sp->upper : static_cast<LONG>(sp->array.size()) - 1;
        if (value < first || value > last)
            return MRFROMLONG(FALSE);
        spSetValue(hwnd, *sp, value);
        return MRFROMLONG(TRUE);
    }

    // Either pointer may be null. In array mode this still reports the stored numeric limits, not
    // the index range.
    MRESULT spQueryLimits(HWND hwnd, PLONG upper, PLONG lower)
    {
        SpinButton* sp = spData(hwnd);
        if (upper)
            *upper = sp->upper;
        if (lower)
            *lower = sp->lower;
        return MRFROMLONG(TRUE);
    }

    struct Layout {
        RECTL field;
        RECTL up;
        RECTL down;
    };

    // Shared by spDraw and spButtonDown, so the arrows are hit where they are drawn. Window
    // coordinates grow upwards, which puts the up arrow between middle and yTop. A control 100
    // wide and 20 high has its field from 0 to 86 and arrows of 14 by 10.
    Layout spLayout(const RECTL& r)
    {
        // In a control narrower than the arrows the split stops at the left edge, leaving the
        // field empty rather than inverted.
        LONG split = std::max(r.xLeft, r.xRight - SP_ARROW_WIDTH);
        LONG middle = (r.yBottom + r.yTop) / 2;
        return { { r.xLeft, r.yBottom, split, r.yTop }, { split, middle, r.xRight, r.yTop },
            { split, r.yBottom, r.xRight, middle } };
    }

    // What spDraw needs, gathered by spPaint beforehand, so the drawing code never asks the
    // window.
    struct SpinLook {
        std::string text;
        ULONG style = 0;
        bool focused = false;
        bool enabled = true;
        Arrow pressed = Arrow::None;
    };

    void spDrawArrowButton(HPS hps, const RECTL& box, bool up, bool pressed, LONG color)
    {
        lookFill(hps, box, LOOK_FACE);
        lookDrawEdge(hps, box, pressed ? Edge::Sunken : Edge::Raised);
        LONG cx = (box.xLeft + box.xRight) / 2;
        LONG cy = (box.yBottom + box.yTop) / 2;
        // Three rows widen by one pixel on each side, from cx alone to cx - 2 through cx + 2. The
        // up arrow starts at cy + 1 and goes down, the down arrow starts at cy - 1 and goes up, so
        // the tip comes first in both.
        for (LONG i = 0; i < 3; ++i) {
            LONG y = up ? cy + 1 - i : cy - 1 + i;
            lookLine(hps, cx - 2 + (2 - i), y, cx + 2 - (2 - i), y, color);
        }
    }

    void spDraw(HPS hps, const RECTL& rect, const SpinLook& look)
    {
        Layout l = spLayout(rect);
        lookFill(hps, l.field, LOOK_FIELD);
        RECTL inner = lookDrawEdge2(hps, l.field, Edge::Sunken);
        FontBox font = lookFontBox(hps);
        LONG width = lookTextWidth(hps, look.text);
        LONG x = inner.xLeft + 2;
        // SPBS_JUSTCENTER contains the bits of both left and right justification, so it serves as
        // the mask and must be compared for equality, not tested as a bit.
        ULONG justify = look.style & SPBS_JUSTCENTER;
        if (justify == SPBS_JUSTRIGHT)
            x = inner.xRight - 2 - width;
        else if (justify == SPBS_JUSTCENTER)
            x = inner.xLeft + (inner.xRight - inner.xLeft - width) / 2;
        // Half the spare height goes below the text, and the descender lifts the baseline above
        // that: 20 inner pixels, height 14 and descender 3 give 3 + 3 = 6 above the bottom.
        LONG baseline = inner.yBottom + (inner.yTop - inner.yBottom - font.height) / 2 + font.descender;
        LONG color = look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT;
        lookDrawMnemonic(hps, { look.text, -1 }, x, baseline, inner, color);
        // The cursor is a one-pixel bar right after the text, left out when the text already
        // reaches the inner edge.
        if (look.focused && x + width < inner.xRight)
            lookFill(hps,
                { x + width, baseline - font.descender, x + width + 1,
                    baseline - font.descender + font.height },
                LOOK_BLACK);
        spDrawArrowButton(hps, l.up, true, look.pressed == Arrow::Up, color);
        spDrawArrowButton(hps, l.down, false, look.pressed == Arrow::Down, color);
    }

    MRESULT spPaint(HWND hwnd)
    {
        SpinButton* sp = spData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        SpinLook look { sp->field.text(), lookStyle(hwnd), lookHasFocus(hwnd), WinIsWindowEnabled(hwnd) != 0,
            sp->pressed };
        spDraw(hps, lookWindowRect(hwnd), look);
        WinEndPaint(hps);
        return 0;
    }

    MRESULT spCreate(HWND hwnd)
    {
        auto* sp = new (std::nothrow) SpinButton;
        // TRUE from WM_CREATE makes the window manager abandon the window.
        if (!sp)
            return MRFROMLONG(TRUE);
        WinSetWindowPtr(hwnd, 0, sp);
        spShowValue(hwnd, *sp);
        return 0;
    }

    MRESULT spDestroy(HWND hwnd)
    {
        delete spData(hwnd);
        // Messages arriving after this find null and go to the default procedure instead of freed
        // memory.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    void spArrowStep(HWND hwnd, SpinButton& sp)
    {
        bool up = sp.pressed == Arrow::Up;
        // Sent before the step, so it carries the old value; SPBN_CHANGE follows from spSetValue
        // if the step changed something.
        lookNotify(hwnd, up ? SPBN_UPARROW : SPBN_DOWNARROW, MPFROMLONG(sp.value));
        spSpin(hwnd, sp, up ? 1 : -1);
    }

    // The first step comes at once, the next after 300 ms, and from then on spTimer sets the pace.
    // A press in the text part only takes the focus.
    MRESULT spButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        SpinButton* sp = spData(hwnd);
        if (!WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        WinSetFocus(HWND_DESKTOP, hwnd);
        Layout l = spLayout(lookWindowRect(hwnd));
        POINTL p { x, y };
        if (WinPtInRect(NULLHANDLE, &l.up, &p))
            sp->pressed = Arrow::Up;
        else if (WinPtInRect(NULLHANDLE, &l.down, &p))
            sp->pressed = Arrow::Down;
        else
            return MRFROMLONG(TRUE);
        // Capture brings the release here even when the pointer has left the control; without it
        // the repeat could go on after the button is up.
        WinSetCapture(HWND_DESKTOP, hwnd);
        spArrowStep(hwnd, *sp);
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, SP_REPEAT_TIMER, SP_FIRST_DELAY_MS);
        return MRFROMLONG(TRUE);
    }

    MRESULT spButtonUp(HWND hwnd)
    {
        SpinButton* sp = spData(hwnd);
        // The release of a press that hit no arrow, which has neither timer nor capture to undo.
        if (sp->pressed == Arrow::None)
            return MRFROMLONG(TRUE);
        sp->pressed = Arrow::None;
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, SP_REPEAT_TIMER);
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        lookNotify(hwnd, SPBN_ENDSPIN, MPFROMLONG(sp->value));
        return MRFROMLONG(TRUE);
    }

    MRESULT spTimer(HWND hwnd, ULONG id, MPARAM mp1, MPARAM mp2)
    {
        SpinButton* sp = spData(hwnd);
        if (id != SP_REPEAT_TIMER)
            return WinDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
        // A tick may already be waiting when the button goes up, and it must not cause another
        // step.
        if (sp->pressed == Arrow::None) {
            WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, SP_REPEAT_TIMER);
            return 0;
        }
        // Starting a running timer under the same id replaces its interval, which turns the first
        // 300 ms delay into 80 ms. The repeat does not look at the pointer, so it continues while
        // the button is held outside the arrow.
        WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, SP_REPEAT_TIMER, SP_REPEAT_MS);
        spArrowStep(hwnd, *sp);
        return 0;
    }

    MRESULT spChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        SpinButton* sp = spData(hwnd);
        USHORT flags = SHORT1FROMMP(mp1);
        USHORT key = SHORT2FROMMP(mp2);
        UCHAR character = static_cast<UCHAR>(SHORT1FROMMP(mp2));
        if (!WinIsWindowEnabled(hwnd) || (flags & KC_KEYUP))
            return navPassKey(hwnd, mp1, mp2);
        // Handled before the read-only style is looked at, so a read-only field can still be
        // stepped. These keys skip SPBN_UPARROW and SPBN_DOWNARROW.
        if ((flags & KC_VIRTUALKEY) && (key == VK_UP || key == VK_DOWN)) {
            spSpin(hwnd, *sp, key == VK_UP ? 1 : -1);
            return MRFROMLONG(TRUE);
        }
        ULONG style = lookStyle(hwnd);
        bool printable = (flags & KC_CHAR) && !(flags & (KC_CTRL | KC_ALT)) && character >= 0x20;
        // Filters single characters, not their order: "5-3" can be typed and is refused only by
        // spParse. Rejected characters are reported as handled, so they go no further.
        if (printable && (style & SPBS_NUMERICONLY) && !std::isdigit(character) && character != '-')
            return MRFROMLONG(TRUE);
        EditResult result = editApplyKey(sp->field, flags, key, character, (style & SPBS_READONLY) != 0);
        if (result == EditResult::NotAnEditKey)
            return navPassKey(hwnd, mp1, mp2);
        // A key that only moves the caret or selection also needs the redraw, but not the
        // notification below.
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (result == EditResult::Changed)
            lookNotify(hwnd, SPBN_CHANGE, MPFROMHWND(hwnd));
        return MRFROMLONG(TRUE);
    }

    MRESULT spSetFocus(HWND hwnd, bool gained)
    {
        WinInvalidateRect(hwnd, nullptr, FALSE);
        lookNotify(hwnd, gained ? SPBN_SETFOCUS : SPBN_KILLFOCUS, MPFROMHWND(hwnd));
        return 0;
    }

    MRESULT spSetTextLimit(HWND hwnd, USHORT limit)
    {
        spData(hwnd)->field.setLimit(limit);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT EXPENTRY SpinButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Covers messages sent before WM_CREATE has stored the state and after WM_DESTROY has
        // freed it.
        if (msg != WM_CREATE && !spData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_CREATE: return spCreate(hwnd);
        case WM_DESTROY: return spDestroy(hwnd);
        case WM_PAINT: return spPaint(hwnd);
        case WM_BUTTON1DOWN:
        // The second press of a quick pair arrives as a double click and has to step like the
        // first.
        case WM_BUTTON1DBLCLK: return spButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_BUTTON1UP: return spButtonUp(hwnd);
        case WM_TIMER: return spTimer(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
        case WM_CHAR: return spChar(hwnd, mp1, mp2);
        case WM_SETFOCUS: return spSetFocus(hwnd, SHORT1FROMMP(mp2) != 0);
        case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_ENTRYFIELD);
        case WM_QUERYWINDOWPARAMS:
            // The text comes from the edit field, since typing and stepping never store it as
            // window text.
            return lookQueryTextParams(static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)), spData(hwnd)->field.text());
        case SPBM_SETLIMITS:
        case SPBM_OVERRIDESETLIMITS:
            return spSetLimits(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), static_cast<LONG>(LONGFROMMP(mp2)));
        case SPBM_QUERYLIMITS:
            return spQueryLimits(
                hwnd, static_cast<PLONG>(PVOIDFROMMP(mp1)), static_cast<PLONG>(PVOIDFROMMP(mp2)));
        case SPBM_SETARRAY:
            return spSetArray(hwnd, static_cast<const PSZ*>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
        case SPBM_SETCURRENTVALUE: return spSetCurrentValue(hwnd, static_cast<LONG>(LONGFROMMP(mp1)));
        case SPBM_QUERYVALUE:
            return spQueryValue(hwnd, PVOIDFROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        case SPBM_SPINUP:
            spSpin(hwnd, *spData(hwnd), static_cast<LONG>(LONGFROMMP(mp1)));
            return MRFROMLONG(TRUE);
        case SPBM_SPINDOWN:
            spSpin(hwnd, *spData(hwnd), -static_cast<LONG>(LONGFROMMP(mp1)));
            return MRFROMLONG(TRUE);
        case SPBM_SETTEXTLIMIT: return spSetTextLimit(hwnd, SHORT1FROMMP(mp1));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerSpinButton(HAB hab)
{
    // The window words hold exactly the one pointer that spData reads at offset 0.
    return WinRegisterClass(hab, WC_SPINBUTTON, SpinButtonWndProc, 0, sizeof(void*));
}

}
