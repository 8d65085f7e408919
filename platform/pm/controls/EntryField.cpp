// EntryField.cpp: WC_ENTRYFIELD, one line of editable text with a caret, a selection, a text
// limit (32 characters until EM_SETTEXTLIMIT) and the process clipboard. The owner hears of
// every change (EN_CHANGE) and of focus changes; keys the field does not use (Tab, Enter,
// Esc, Up, Down) go on to the dialog.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"
#include "EditText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace controls {

namespace {

    // Runs a single-line edit window on top of EditText. The window procedure hands each message
    // to a small handler, which fetches the window's EntryField, lets EditText do the edit and
    // passes the result to efAfter. That one scrolls the cursor into view, asks for a repaint and
    // tells the owner about changes and refusals. Painting first gathers everything into a
    // FieldLook and then draws from that alone. Drawing, scrolling and mouse hits all measure the
    // text as shown, from firstChar on, so they must keep using the same start and widths to agree
    // with each other.
    constexpr size_t EF_DEFAULT_LIMIT = 32;
    constexpr LONG EF_MARGIN = 3;   // inside the sunken border of ES_MARGIN
    constexpr LONG EF_PLAIN_MARGIN = 1;

    // One per window, allocated by efCreate, held in the window's pointer slot and freed by
    // efDestroy.
    struct EntryField {
        EditText edit { EF_DEFAULT_LIMIT };
        size_t firstChar = 0;   // the first character in view
        bool changed = false;   // since the last EM_QUERYCHANGED
        // True from a button press until its release, while the field holds the mouse capture and
        // moves extend the selection.
        bool tracking = false;
    };

    EntryField* efData(HWND hwnd) { return static_cast<EntryField*>(WinQueryWindowPtr(hwnd, 0)); }

    RECTL efTextArea(HWND hwnd)
    {
        RECTL r = lookWindowRect(hwnd);
        LONG margin = (lookStyle(hwnd) & ES_MARGIN) ? EF_MARGIN : EF_PLAIN_MARGIN;
        // The max calls keep a tiny window from giving an inverted rectangle: with a width of 4
        // and a margin of 3, the right side would be 1 and is raised to 3, which leaves the area
        // empty.
        return { r.xLeft + margin, r.yBottom + margin, std::max(r.xLeft + margin, r.xRight - margin),
            std::max(r.yBottom + margin, r.yTop - margin) };
    }

    // Gives one star for each character, so offsets into the real text are also valid in the shown
    // one. Anything that measures or draws must use this string, since stars and letters differ in
    // width.
    std::string efShown(HWND hwnd, const std::string& text)
    {
        if (lookStyle(hwnd) & ES_UNREADABLE)
            return std::string(text.size(), '*');
        return text;
    }

    // Where the text in view starts: at the left, or with ES_CENTER or ES_RIGHT centred or at the
    // right while it is narrower than the field.
    LONG efTextStart(HPS hps, const RECTL& area, std::string_view visible, ULONG style)
    {
        // The last pixel is kept for the caret after the text. With an area of 100 and a text of
        // 40, room is 59: right-aligned text ends at 99 and the caret still fits there.
        LONG room = area.xRight - area.xLeft - lookTextWidth(hps, visible) - 1;
        if (room <= 0)
            return area.xLeft;
        if (style & ES_RIGHT)
            return area.xLeft + room;
        if (style & ES_CENTER)
            return area.xLeft + room / 2;
        return area.xLeft;
    }

    // A snapshot of all that efDraw needs, so that drawing asks nothing of the window or its
    // EntryField.
    struct FieldLook {
        ULONG style = 0;
        std::string shown;   // the text as drawn (stars when unreadable)
        size_t firstChar = 0;
        size_t selectionStart = 0;
        size_t selectionEnd = 0;
        size_t cursor = 0;
        bool focused = false;
        bool margin = false;
        bool enabled = true;
        bool insertMode = true;
        LONG foreground = LOOK_BLACK;
        LONG background = LOOK_FIELD;
    };

    // The field: border, text from firstChar on, the selection and, while focused, the caret.
    void efDraw(HPS hps, const RECTL& rect, const RECTL& area, const FieldLook& look)
    {
        lookFill(hps, rect, look.background);
        if (look.margin)
            lookDrawEdge2(hps, rect, Edge::Sunken);
        FontBox font = lookFontBox(hps);
        // Centres the font box vertically, with y growing upwards. For an area from 3 to 23, a
        // height of 16 and a descender of 4, the baseline is 3 + 2 + 4 = 9 and the box starts at
        // 5.
        LONG baseline = area.yBottom + (area.yTop - area.yBottom - font.height) / 2 + font.descender;
        LONG textBottom = baseline - font.descender;
        std::string_view visible
            = std::string_view(look.shown).substr(std::min(look.firstChar, look.shown.size()));
        LONG color = look.enabled ? look.foreground : LOOK_DISABLEDTEXT;
        LONG start = efTextStart(hps, area, visible, look.style);
        // The Mnemonic is built directly with index -1, not parsed, so a tilde in the user's text
        // is drawn as it is.
        lookDrawMnemonic(hps, { std::string(visible), -1 }, start, baseline, area, color);
        // Turns a text offset into an x position. Offsets scrolled out on the left give the start
        // of the visible text.
        auto xOf = [&](size_t position) {
            position = std::clamp(position, look.firstChar, look.shown.size());
            return start + lookTextWidth(hps, visible.substr(0, position - look.firstChar));
        };
        // The selection shows only while the field has the focus, and is skipped when it lies
        // wholly to the left of the view.
        if (look.focused && look.selectionEnd > look.selectionStart && look.selectionEnd > look.firstChar) {
            size_t from = std::max(look.selectionStart, look.firstChar);
            RECTL band { xOf(from), textBottom, std::min(xOf(look.selectionEnd), area.xRight),
                textBottom + font.height };
            RECTL clipped {};
            // False when no part of the band lies in the area, for example when the selection
            // begins beyond the right edge.
            if (WinIntersectRect(NULLHANDLE, &clipped, &band, const_cast<RECTL*>(&area))) {
                lookFill(hps, clipped, LOOK_HILITE);
                std::string selected = look.shown.substr(from, look.selectionEnd - from);
                // Starts at the band's own left, not the clipped one, so the light letters fall
                // exactly on those already drawn; the clip keeps them inside the highlight.
                lookDrawMnemonic(hps, { selected, -1 }, band.xLeft, baseline, clipped, LOOK_HILITETEXT);
            }
        }
        if (look.focused) {
            LONG x = xOf(look.cursor);
            if (x < area.xRight) {
                // The caret is one pixel wide in insert mode and two in overtype mode.
                RECTL caret { x, std::max(area.yBottom, textBottom), x + (look.insertMode ? 1 : 2),
                    std::min(area.yTop, textBottom + font.height) };
                lookFill(hps, caret, LOOK_BLACK);
            }
        }
    }

    // Scrolls the text so that the cursor is in view.
    void efKeepCursorVisible(HWND hwnd, EntryField& ef)
    {
        const std::string& text = ef.edit.text();
        std::string shown = efShown(hwnd, text);
        size_t cursor = ef.edit.cursor();
        // A cursor left of the view becomes the first character shown, and no measuring is needed.
        if (cursor < ef.firstChar) {
            ef.firstChar = cursor;
            return;
        }
        RECTL area = efTextArea(hwnd);
        LONG width = area.xRight - area.xLeft;
        HPS hps = WinGetPS(hwnd);
        // Drops characters on the left until the text before the cursor is narrower than the area,
        // which leaves a pixel for the caret. With characters of 8 and a width of 60, a cursor at
        // 10 moves firstChar from 0 to 3, as 7 * 8 = 56 fits.
        while (ef.firstChar < cursor
            && lookTextWidth(hps, std::string_view(shown).substr(ef.firstChar, cursor - ef.firstChar))
                >= width)
            ++ef.firstChar;
        WinReleasePS(hps);
        ef.firstChar = std::min(ef.firstChar, text.size());
    }

    // After an edit: redraw, and tell the owner about a change or a refusal.
    void efAfter(HWND hwnd, EntryField& ef, EditResult result)
    {
        // Nothing visible has changed in these cases. Moved goes on to the repaint but sends no
        // notification.
        if (result == EditResult::Unchanged || result == EditResult::NotAnEditKey)
            return;
        efKeepCursorVisible(hwnd, ef);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (result == EditResult::Changed) {
            // Set before the notification is sent, so an owner that sends EM_QUERYCHANGED while
            // handling it already gets TRUE.
            ef.changed = true;
            lookNotify(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
        } else if (result == EditResult::Refused) {
            lookNotify(hwnd, EN_OVERFLOW, MPFROMHWND(hwnd));
        }
    }

    MRESULT efPaint(HWND hwnd)
    {
        EntryField* ef = efData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        FieldLook look;
        look.style = lookStyle(hwnd);
        look.foreground = lookPresColor(hwnd, hps, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, LOOK_BLACK);
        look.background = lookPresColor(hwnd, hps, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, LOOK_FIELD);
        // Must come before efDraw, whose colours are RGB values.
        lookUseRgb(hps);
        look.shown = efShown(hwnd, ef->edit.text());
        look.firstChar = ef->firstChar;
        look.selectionStart = ef->edit.selectionStart();
        look.selectionEnd = ef->edit.selectionEnd();
        look.cursor = ef->edit.cursor();
        look.focused = lookHasFocus(hwnd);
        look.margin = (lookStyle(hwnd) & ES_MARGIN) != 0;
        look.enabled = WinIsWindowEnabled(hwnd);
        look.insertMode = ef->edit.insertMode();
        efDraw(hps, lookWindowRect(hwnd), efTextArea(hwnd), look);
        WinEndPaint(hps);
        return 0;
    }

    MRESULT efCreate(HWND hwnd, PCREATESTRUCT create)
    {
        auto* ef = new (std::nothrow) EntryField;
        // A nonzero answer to WM_CREATE makes the window creation fail.
        if (!ef)
            return MRFROMLONG(TRUE);
        WinSetWindowPtr(hwnd, 0, ef);
        // The initial text is cut to the 32 characters of the default limit, since no
        // EM_SETTEXTLIMIT can have arrived yet.
        if (create && create->pszText)
            ef->edit.setText(create->pszText);
        return 0;
    }

    MRESULT efDestroy(HWND hwnd)
    {
        delete efData(hwnd);
        // With the slot empty, the window procedure sends later messages to the default procedure
        // instead of using freed data.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    // Text set by the program is reported like typed text: it sets the changed flag and sends
    // EN_CHANGE, even when it equals the old one. A null text empties the field.
    MRESULT efSetWindowParams(HWND hwnd, PWNDPARAMS params)
    {
        EntryField* ef = efData(hwnd);
        if (!params || !(params->fsStatus & WPM_TEXT))
            return MRFROMLONG(FALSE);
        ef->edit.setText(params->pszText ? params->pszText : "");
        ef->firstChar = 0;
        efAfter(hwnd, *ef, EditResult::Changed);
        return MRFROMLONG(TRUE);
    }

    MRESULT efQueryWindowParams(HWND hwnd, PWNDPARAMS params)
    {
        return lookQueryTextParams(params, efData(hwnd)->edit.text());
    }

    // Finds the offset nearest to x by comparing it with the middle of each character from
    // firstChar on. With a start of 3 and characters of 8, the first middle is 7: x = 6 gives
    // firstChar and x = 7 the offset after it. Beyond the last character the result is the text's
    // length.
    size_t efPositionAt(HWND hwnd, const EntryField& ef, LONG x)
    {
        RECTL area = efTextArea(hwnd);
        std::string shown = efShown(hwnd, ef.edit.text());
        HPS hps = WinGetPS(hwnd);
        size_t position = std::min(ef.firstChar, shown.size());
        LONG start = efTextStart(hps, area, std::string_view(shown).substr(position), lookStyle(hwnd));
        LONG previous = 0;
        while (position < shown.size()) {
            LONG next = lookTextWidth(
                hps, std::string_view(shown).substr(ef.firstChar, position + 1 - ef.firstChar));
            if (start + (previous + next) / 2 > x)
                break;
            previous = next;
            ++position;
        }
        WinReleasePS(hps);
        return position;
    }

    MRESULT efButtonDown(HWND hwnd, SHORT x, USHORT flags)
    {
        EntryField* ef = efData(hwnd);
        if (!WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        WinSetFocus(HWND_DESKTOP, hwnd);
        Extend extend = (flags & KC_SHIFT) ? Extend::Yes : Extend::No;
        // A plain click puts anchor and cursor at the same place; with Shift the old anchor stays
        // and the selection stretches to the click.
        efAfter(hwnd, *ef, ef->edit.moveTo(efPositionAt(hwnd, *ef, x), extend));
        ef->tracking = true;
        // Capture keeps moves and the release coming here when the pointer leaves the window;
        // efButtonUp gives it back.
        WinSetCapture(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    }

    // Does not start tracking, so moving the mouse afterwards leaves the selected word alone.
    MRESULT efDoubleClick(HWND hwnd, SHORT x)
    {
        EntryField* ef = efData(hwnd);
        if (WinIsWindowEnabled(hwnd))
            efAfter(hwnd, *ef, ef->edit.selectWordAt(efPositionAt(hwnd, *ef, x)));
        return MRFROMLONG(TRUE);
    }

    MRESULT efMouseMove(HWND hwnd, SHORT x, MPARAM mp1, MPARAM mp2)
    {
        EntryField* ef = efData(hwnd);
        if (!ef->tracking)
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        // The anchor stays where the button went down. Moves within the same character give
        // Unchanged, and efAfter then skips the repaint.
        efAfter(hwnd, *ef, ef->edit.moveTo(efPositionAt(hwnd, *ef, x), Extend::Yes));
        return MRFROMLONG(TRUE);
    }

    MRESULT efButtonUp(HWND hwnd)
    {
        EntryField* ef = efData(hwnd);
        // Capture is released only if this field took it, as a release can arrive without a press
        // handled here.
        if (ef->tracking) {
            ef->tracking = false;
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT efChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        EntryField* ef = efData(hwnd);
        if (!WinIsWindowEnabled(hwnd))
            return navPassKey(hwnd, mp1, mp2);
        bool readOnly = (lookStyle(hwnd) & ES_READONLY) != 0;
        // The low half of mp1 holds the key flags; mp2 holds the character in its low half and the
        // virtual key in its high half.
        EditResult result = editApplyKey(
            ef->edit, SHORT1FROMMP(mp1), SHORT2FROMMP(mp2), static_cast<UCHAR>(SHORT1FROMMP(mp2)), readOnly);
        if (result == EditResult::NotAnEditKey)
            return navPassKey(hwnd, mp1, mp2);
        efAfter(hwnd, *ef, result);
        return MRFROMLONG(TRUE);
    }

    MRESULT efSetFocus(HWND hwnd, bool gained)
    {
        // The caret and the selection are drawn only with the focus, so both gaining and losing it
        // need a repaint.
        WinInvalidateRect(hwnd, nullptr, FALSE);
        lookNotify(hwnd, gained ? EN_SETFOCUS : EN_KILLFOCUS, MPFROMHWND(hwnd));
        return 0;
    }

    // Offsets beyond the end are cut to the text's length, so the 0 to 0x7fff that dialog
    // navigation sends selects everything and leaves the cursor at the end. The owner is not
    // notified, as the text stays the same.
    MRESULT efSetSel(HWND hwnd, USHORT anchor, USHORT cursor)
    {
        EntryField* ef = efData(hwnd);
        ef->edit.select(anchor, cursor);
        efKeepCursorVisible(hwnd, *ef);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT efSetTextLimit(HWND hwnd, USHORT limit)
    {
        EntryField* ef = efData(hwnd);
        size_t before = ef->edit.text().size();
        ef->edit.setLimit(limit);
        // Only a limit that really shortened the text counts as a change for the owner.
        if (ef->edit.text().size() != before)
            efAfter(hwnd, *ef, EditResult::Changed);
        return MRFROMLONG(TRUE);
    }

    MRESULT efQueryChanged(HWND hwnd)
    {
        EntryField* ef = efData(hwnd);
        bool changed = ef->changed;
        // Asking clears the flag, so the next answer covers only changes made after this one.
        ef->changed = false;
        return MRFROMLONG(changed);
    }

    MRESULT efSetReadOnly(HWND hwnd, bool readOnly)
    {
        bool was = (lookStyle(hwnd) & ES_READONLY) != 0;
        // The mask limits the call to the read-only bit; the other style bits keep their values.
        WinSetWindowBits(hwnd, QWL_STYLE, readOnly ? ES_READONLY : 0, ES_READONLY);
        return MRFROMLONG(was);
    }

    // Scrolls without moving the cursor, which may leave the view. The next edit or cursor
    // movement brings it back through efKeepCursorVisible.
    MRESULT efSetFirstChar(HWND hwnd, USHORT first)
    {
        EntryField* ef = efData(hwnd);
        ef->firstChar = std::min<size_t>(first, ef->edit.text().size());
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT efSetInsertMode(HWND hwnd, bool insert)
    {
        EntryField* ef = efData(hwnd);
        bool was = ef->edit.insertMode();
        ef->edit.setInsertMode(insert);
        return MRFROMLONG(was);
    }

    MRESULT efClipboard(HWND hwnd, ULONG msg)
    {
        EntryField* ef = efData(hwnd);
        bool readOnly = (lookStyle(hwnd) & ES_READONLY) != 0;
        EditResult result = EditResult::Unchanged;
        switch (msg) {
        // In a read-only field EM_CUT still copies the selection, unlike the cut keys, which do
        // nothing there.
        case EM_CUT: result = readOnly ? ef->edit.copy() : ef->edit.cut(); break;
        case EM_COPY: result = ef->edit.copy(); break;
        case EM_CLEAR: result = readOnly ? EditResult::Unchanged : ef->edit.deleteSelection(); break;
        case EM_PASTE: result = readOnly ? EditResult::Unchanged : ef->edit.paste(); break;
        }
        efAfter(hwnd, *ef, result);
        return MRFROMLONG(result == EditResult::Changed);
    }

    MRESULT EXPENTRY EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Handlers use the EntryField without checking it, so this test must stay ahead of the
        // switch. WM_CREATE is let through because it makes the data.
        if (msg != WM_CREATE && !efData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_CREATE: return efCreate(hwnd, static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2)));
        case WM_DESTROY: return efDestroy(hwnd);
        case WM_PAINT: return efPaint(hwnd);
        case WM_SETWINDOWPARAMS: return efSetWindowParams(hwnd, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
        case WM_QUERYWINDOWPARAMS:
            return efQueryWindowParams(hwnd, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
        case WM_BUTTON1DOWN: return efButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp2));
        case WM_MOUSEMOVE: return efMouseMove(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return efButtonUp(hwnd);
        case WM_BUTTON1DBLCLK: return efDoubleClick(hwnd, SHORT1FROMMP(mp1));
        case WM_CHAR: return efChar(hwnd, mp1, mp2);
        case WM_SETFOCUS: return efSetFocus(hwnd, SHORT1FROMMP(mp2) != 0);
        case WM_ENABLE:
        case WM_PRESPARAMCHANGED: WinInvalidateRect(hwnd, nullptr, FALSE); return 0;
        // This code keeps dialog navigation from taking plain letters as mnemonics, and makes it
        // select the whole text when it moves the focus here.
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_ENTRYFIELD);
        case EM_QUERYCHANGED: return efQueryChanged(hwnd);
        case EM_QUERYSEL:
            // Gives the lower offset first, so the caller cannot tell which end holds the cursor.
            return MRFROM2SHORT(efData(hwnd)->edit.selectionStart(), efData(hwnd)->edit.selectionEnd());
        case EM_SETSEL: return efSetSel(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case EM_SETTEXTLIMIT: return efSetTextLimit(hwnd, SHORT1FROMMP(mp1));
        case EM_CUT:
        case EM_COPY:
        case EM_CLEAR:
        case EM_PASTE: return efClipboard(hwnd, msg);
        case EM_QUERYFIRSTCHAR: return MRFROMLONG(efData(hwnd)->firstChar);
        case EM_SETFIRSTCHAR: return efSetFirstChar(hwnd, SHORT1FROMMP(mp1));
        case EM_QUERYREADONLY: return MRFROMLONG((lookStyle(hwnd) & ES_READONLY) != 0);
        case EM_SETREADONLY: return efSetReadOnly(hwnd, SHORT1FROMMP(mp1) != 0);
        case EM_SETINSERTMODE: return efSetInsertMode(hwnd, SHORT1FROMMP(mp1) != 0);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerEntryField(HAB hab)
{
    // The extra window bytes hold the EntryField pointer at offset 0.
    return WinRegisterClass(hab, WC_ENTRYFIELD, EntryFieldWndProc, 0, sizeof(void*));
}

}
