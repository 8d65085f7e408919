// Mle.cpp: WC_MLE, the multi-line entry field. Text is held with one character (LF) for a line
// break; insertion points count characters so. Import and export translate line breaks for
// the format chosen with MLM_FORMAT (CR LF in MLFIE_CFTEXT, LF in MLFIE_NOTRANS) through the
// buffer set with MLM_SETIMPORTEXPORT, never writing past its size. Lines are the text between
// breaks, cut further where the text area ends with MLS_WORDWRAP; a line's length leaves its
// break out.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"
#include "EditText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace controls {

namespace {

    // Starting limit for each field, counted in held characters, so a line break uses up one;
    // MLM_SETTEXTLIMIT replaces it.
    constexpr size_t ML_DEFAULT_LIMIT = 65535;
    constexpr USHORT ML_VSCROLL_ID = 0x8006;
    constexpr USHORT ML_HSCROLL_ID = 0x8007;
    // Inset of the text from the window edge when MLS_BORDER is set; mlTextArea uses 1 without it.
    constexpr LONG ML_MARGIN = 3;

    // State of one window, reached through the pointer in its window words. mlCreate allocates it
    // and mlDestroy frees it. No line table is stored: mlLines works the lines out again from the
    // text, style and size whenever they are needed, so nothing has to be invalidated after an
    // edit.
    struct Mle {
        EditText edit { ML_DEFAULT_LIMIT };
        // Used by import, export and the format length query only; window text and MLM_INSERT are
        // read as MLFIE_CFTEXT whatever this says.
        ULONG format = MLFIE_CFTEXT;
        PCH transfer = nullptr;   // the import and export buffer, the caller's
        ULONG transferSize = 0;
        LONG firstLine = 0;   // the first line in view
        LONG xOffset = 0;     // pixels scrolled right
        // Set by mlAfter on an edit that changed the text, and set or cleared by the program with
        // MLM_SETCHANGED.
        bool changed = false;
        // True from a button press until its release, while this window holds the mouse capture.
        bool tracking = false;
        // NULLHANDLE when the window was created without MLS_VSCROLL; layout and text area test
        // the handle, not the style. The same goes for hscroll and MLS_HSCROLL.
        HWND vscroll = NULLHANDLE;
        HWND hscroll = NULLHANDLE;
        // Divisor in mlVisibleLines and mlPointFromMouse, so it must not become 0; mlMeasureFont
        // keeps it at 1 or more.
        LONG lineHeight = 12;
        LONG descender = 2;
        LONG aveWidth = 6;
    };

    // Gives null before mlCreate has stored the pointer and after mlDestroy has cleared it;
    // MleWndProc tests for that before it calls the handlers.
    Mle* mlData(HWND hwnd) { return static_cast<Mle*>(WinQueryWindowPtr(hwnd, 0)); }

    // ---- Lines -----------------------------------------------------------------------------

    // A line: where it starts and how many characters it shows; the break that ends it is left out.
    struct LineSpan {
        // Index into the held text. Starts rise strictly from line to line, which the binary
        // search in mlLineOf depends on.
        size_t start = 0;
        size_t length = 0;
    };
    using Lines = std::vector<LineSpan>;

    LONG mlLineCount(const Lines& lines) { return static_cast<LONG>(lines.size()); }

    // The first insertion point of line, or -1 past the last line.
    LONG mlLineStart(const Lines& lines, LONG line)
    {
        if (line < 0 || line >= mlLineCount(lines))
            return -1;
        return static_cast<LONG>(lines[line].start);
    }

    // The line of point: the last that starts at or before it, so a point where a line wraps
    // belongs to the line that follows.
    LONG mlLineOf(const Lines& lines, size_t point)
    {
        auto after = std::upper_bound(
            lines.begin(), lines.end(), point, [](size_t p, const LineSpan& line) { return p < line.start; });
        return std::max<LONG>(0, static_cast<LONG>(after - lines.begin()) - 1);
    }

    // Gives the length of the whole line that holds point, not what is left of it after point. The
    // list must not be empty, which mlLines ensures.
    LONG mlLineLength(const Lines& lines, size_t point)
    {
        return static_cast<LONG>(lines[mlLineOf(lines, point)].length);
    }

    // ---- Import and export -------------------------------------------------------------------

    std::string mlFromFormat(std::string_view bytes, ULONG format)
    {
        // Any format other than MLFIE_CFTEXT copies the bytes as they are.
        if (format != MLFIE_CFTEXT)
            return std::string(bytes);
        std::string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Drops a CR only when an LF follows at once, so the LF alone stands for the break:
            // the 4 bytes a, CR, LF, b become 3 characters. A CR on its own is kept as text.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue;
            text += bytes[i];
        }
        return text;
    }

    // Writes count characters from point into the transfer buffer; returns the bytes written
    // and advances point and count by what went out.
    ULONG mlExport(const Mle& ml, LONG& point, ULONG& count)
    {
        const std::string& text = ml.edit.text();
        // With no buffer or a negative point, nothing is written, and point and count stay as the
        // caller set them.
        if (!ml.transfer || point < 0)
            return 0;
        ULONG written = 0;
        size_t at = static_cast<size_t>(point);
        while (count > 0 && at < text.size()) {
            char c = text[at];
            // The room is checked for the whole character before any of it is written, so a CR LF
            // pair is never split across two exports. With text a, LF, b and a 2-byte buffer, the
            // a goes out, the break would need bytes 2 and 3, and the loop stops with 1 written,
            // point 1 and count one less.
            ULONG need = (c == '\n' && ml.format == MLFIE_CFTEXT) ? 2 : 1;
            if (written + need > ml.transferSize)
                break;
            if (need == 2)
                ml.transfer[written++] = '\r';
            ml.transfer[written++] = c;
            ++at;
            --count;
        }
        // Points at the first character not yet written, so the next call can go on from there. No
        // terminating zero is added; the returned byte count is the only mark of the end.
        point = static_cast<LONG>(at);
        return written;
    }

    // Counts the bytes mlExport would need for the range, using the same rule of two bytes for a
    // break in MLFIE_CFTEXT. For a, b, LF, c from point 1 with count 3 the sum is 1 + 2 + 1 = 4. A
    // range past the end of the text is cut to it, down to 0.
    ULONG mlFormatLength(const Mle& ml, size_t from, size_t count)
    {
        const std::string& text = ml.edit.text();
        size_t end = std::min(text.size(), from + count);
        ULONG length = 0;
        for (size_t i = std::min(from, end); i < end; ++i)
            length += (text[i] == '\n' && ml.format == MLFIE_CFTEXT) ? 2 : 1;
        return length;
    }

    // ---- Layout and drawing ------------------------------------------------------------------

    RECTL mlTextArea(HWND hwnd, const Mle& ml)
    {
        RECTL r = lookWindowRect(hwnd);
        LONG margin = (lookStyle(hwnd) & MLS_BORDER) ? ML_MARGIN : 1;
        // Presentation Manager's y axis runs upward, so the top margin is subtracted from yTop,
        // and a horizontal scroll bar at the bottom raises yBottom.
        r = { r.xLeft + margin, r.yBottom + margin, r.xRight - margin, r.yTop - margin };
        if (ml.vscroll)
            r.xRight -= WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        if (ml.hscroll)
            r.yBottom += WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
        // A window smaller than its margins and bars gives an empty area instead of an inverted
        // one, so widths and heights taken from it are never negative.
        r.xRight = std::max(r.xRight, r.xLeft);
        r.yBottom = std::min(r.yBottom, r.yTop);
        return r;
    }

    // Cuts paragraph [from, to) of text into lines no wider than width: after the blanks that end
    // a word, or inside a word too long for a line of its own.
    void mlWrap(HPS hps, const std::string& text, size_t from, size_t to, LONG width, Lines& lines)
    {
        auto widthOf
            = [&](size_t a, size_t b) { return lookTextWidth(hps, std::string_view(text).substr(a, b - a)); };
        size_t lineStart = from;
        // Width must be at least 1, as mlLines arranges: an empty rest measures 0 and then ends
        // the loop. Each pass moves lineStart on by at least one character.
        while (widthOf(lineStart, to) > width) {
            size_t cut = std::string::npos;
            for (size_t j = lineStart + 1; j < to; ++j) {
                // A cut is possible only where a blank is followed by a non-blank, so a run of
                // blanks stays whole at the end of its line.
                if (text[j - 1] != ' ' || text[j] == ' ')
                    continue;
                // Blanks before the cut are left out of the measurement and may hang past the
                // edge. At one pixel a character and width 5, "aa bb cc" can be cut at 3 and at 6,
                // since "aa bb" is 5 wide without its last blank; the lines are { 0, 6 } and { 6,
                // 2 }.
                size_t wordEnd = j;
                while (wordEnd > lineStart && text[wordEnd - 1] == ' ')
                    --wordEnd;
                if (widthOf(lineStart, wordEnd) > width)
                    break;
                cut = j;
            }
            // Even the first word is too wide, so it is cut by characters. One character is taken
            // unmeasured, because a cut at lineStart would loop forever in a very narrow window.
            // "abcdefgh" at width 3 and one pixel a character gives lengths 3, 3 and 2.
            if (cut == std::string::npos) {
                cut = lineStart + 1;
                while (cut < to && widthOf(lineStart, cut + 1) <= width)
                    ++cut;
            }
            lines.push_back({ lineStart, cut - lineStart });
            lineStart = cut;
        }
        // What is left fits on one line. An empty paragraph also arrives here and adds its line of
        // length 0.
        lines.push_back({ lineStart, to - lineStart });
    }

    // The lines of the text: between its breaks, and with MLS_WORDWRAP as they fit the text area.
    Lines mlLines(HWND hwnd, const Mle& ml)
    {
        const std::string& text = ml.edit.text();
        Lines lines;
        bool wrap = (lookStyle(hwnd) & MLS_WORDWRAP) != 0;
        RECTL area = mlTextArea(hwnd, ml);
        // Keeps the width positive for mlWrap even when the text area is empty.
        LONG width = std::max<LONG>(1, area.xRight - area.xLeft);
        // A presentation space is needed only to measure text for wrapping; without MLS_WORDWRAP
        // none is taken.
        HPS hps = wrap ? WinGetPS(hwnd) : NULLHANDLE;
        size_t at = 0;
        // Each pass handles one paragraph and adds at least one line, so the result is never
        // empty: empty text gives { 0, 0 }, and a followed by LF gives { 0, 1 } and { 2, 0 }.
        // Other functions index into the list on the strength of this.
        for (;;) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (wrap)
                mlWrap(hps, text, at, end, width, lines);
            else
                lines.push_back({ at, end - at });
            if (end == text.size())
                break;
            at = end + 1;
        }
        if (hps)
            WinReleasePS(hps);
        return lines;
    }

    // Counts whole rows only: an area 100 pixels high with 12-pixel lines gives 8, though mlDraw
    // also paints the part of a ninth. The minimum of 1 keeps page keys moving in a very low
    // window.
    LONG mlVisibleLines(HWND hwnd, const Mle& ml)
    {
        RECTL area = mlTextArea(hwnd, ml);
        return std::max<LONG>(1, (area.yTop - area.yBottom) / ml.lineHeight);
    }

    // Brings firstLine back into range before telling the bars about it, so it has to run after
    // anything that alters the text, the size or the scroll position. With 30 lines and 8 visible
    // rows, firstLine can be 22 at most.
    void mlUpdateScrollBars(HWND hwnd, Mle& ml)
    {
        LONG lines = mlLineCount(mlLines(hwnd, ml));
        LONG maxFirst = std::max<LONG>(0, lines - mlVisibleLines(hwnd, ml));
        ml.firstLine = std::clamp<LONG>(ml.firstLine, 0, maxFirst);
        if (ml.vscroll) {
            // Scroll bar positions travel as signed 16-bit values, so both position and range are
            // capped at 32767.
            WinSendMsg(ml.vscroll, SBM_SETSCROLLBAR, MPFROMSHORT(std::min<LONG>(ml.firstLine, 32767)),
                MPFROM2SHORT(0, std::min<LONG>(maxFirst, 32767)));
            WinSendMsg(ml.vscroll, SBM_SETTHUMBSIZE,
                MPFROM2SHORT(mlVisibleLines(hwnd, ml), std::min<LONG>(lines, 65535)), MPVOID);
        }
        if (ml.hscroll) {
            RECTL area = mlTextArea(hwnd, ml);
            LONG page = area.xRight - area.xLeft;
            // The horizontal range is fixed, which saves measuring every line. The thumb is sized
            // as one page out of four: a 200-pixel area reports 200 of 800.
            WinSendMsg(ml.hscroll, SBM_SETSCROLLBAR, MPFROMSHORT(ml.xOffset), MPFROM2SHORT(0, 32767));
            WinSendMsg(
                ml.hscroll, SBM_SETTHUMBSIZE, MPFROM2SHORT(page, std::min<LONG>(32767, page * 4)), MPVOID);
        }
    }

    // What mlDraw needs to paint the field without touching the window or its Mle. Text and lines
    // are borrowed pointers and must outlive the call.
    struct MleLook {
        const std::string* text = nullptr;
        const Lines* lines = nullptr;
        LONG firstLine = 0;
        LONG xOffset = 0;
        size_t selectionStart = 0;
        size_t selectionEnd = 0;
        size_t cursor = 0;
        bool focused = false;
        bool border = false;
        bool enabled = true;
        LONG lineHeight = 12;
        LONG descender = 2;
    };

    void mlDraw(HPS hps, const RECTL& rect, const RECTL& area, const MleLook& look)
    {
        lookFill(hps, rect, LOOK_FIELD);
        if (look.border)
            lookDrawEdge2(hps, rect, Edge::Sunken);
        const std::string& text = *look.text;
        const Lines& lines = *look.lines;
        LONG cursorLine = mlLineOf(lines, look.cursor);
        LONG top = area.yTop;
        LONG color = look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT;
        // Rows go down from the top of the area and stop once one would start at or below its
        // bottom, so the last row may be shown in part, with its rectangle cut to the area.
        for (LONG i = std::max<LONG>(0, look.firstLine); i < mlLineCount(lines) && top > area.yBottom; ++i) {
            size_t at = lines[i].start;
            size_t end = at + lines[i].length;
            std::string_view line = std::string_view(text).substr(at, end - at);
            // Up is positive, so the baseline lies one descender above the row's bottom: top 100,
            // height 12 and descender 2 put it at 90.
            LONG baseline = top - look.lineHeight + look.descender;
            LONG x = area.xLeft - look.xOffset;
            RECTL row { area.xLeft, std::max(area.yBottom, top - look.lineHeight), area.xRight, top };
            lookDrawMnemonic(hps, { std::string(line), -1 }, x, baseline, row, color);
            // The part of the selection on this line. It comes out with from not less than to when
            // the selection misses the line, and the next test drops it. Without the focus,
            // neither selection nor cursor is painted.
            size_t from = std::max(look.selectionStart, at);
            size_t to = std::min(look.selectionEnd, end);
            if (look.focused && from < to) {
                // Both edges are measured from the start of the line, so the highlighted text
                // lands exactly over the plain text painted before it.
                LONG x1 = x + lookTextWidth(hps, line.substr(0, from - at));
                LONG x2 = x + lookTextWidth(hps, line.substr(0, to - at));
                // The band is cut to the text area, so a selection scrolled partly out of view
                // does not fill the margins or the scroll bars; one wholly out of view leaves no
                // width and is skipped.
                RECTL band { std::max(x1, area.xLeft), row.yBottom, std::min(x2, area.xRight), row.yTop };
                if (band.xRight > band.xLeft) {
                    lookFill(hps, band, LOOK_HILITE);
                    lookDrawMnemonic(hps, { std::string(line.substr(from - at, to - from)), -1 }, x1,
                        baseline, band, LOOK_HILITETEXT);
                }
            }
            if (look.focused && i == cursorLine) {
                // The cursor is painted as a bar one pixel wide, and only on the line mlLineOf
                // picks, so a point where a line wraps shows at the start of the following line.
                LONG cx = x + lookTextWidth(hps, line.substr(0, std::min(look.cursor, end) - at));
                if (cx >= area.xLeft && cx < area.xRight)
                    lookFill(hps, { cx, row.yBottom, cx + 1, row.yTop }, LOOK_BLACK);
            }
            top -= look.lineHeight;
        }
    }

    MRESULT mlPaint(HWND hwnd)
    {
        Mle* ml = mlData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        MleLook look;
        // Must stay alive until mlDraw returns, since look holds only its address.
        Lines lines = mlLines(hwnd, *ml);
        look.text = &ml->edit.text();
        look.lines = &lines;
        look.firstLine = ml->firstLine;
        look.xOffset = ml->xOffset;
        look.selectionStart = ml->edit.selectionStart();
        look.selectionEnd = ml->edit.selectionEnd();
        look.cursor = ml->edit.cursor();
        look.focused = lookHasFocus(hwnd);
        look.border = (lookStyle(hwnd) & MLS_BORDER) != 0;
        look.enabled = WinIsWindowEnabled(hwnd);
        look.lineHeight = ml->lineHeight;
        look.descender = ml->descender;
        mlDraw(hps, lookWindowRect(hwnd), mlTextArea(hwnd, *ml), look);
        WinEndPaint(hps);
        return 0;
    }

    // Scrolls just far enough to show the cursor, then updates the bars. It lays the text out
    // anew, so call it after the edit and not before.
    void mlKeepCursorVisible(HWND hwnd, Mle& ml)
    {
        const std::string& text = ml.edit.text();
        Lines lines = mlLines(hwnd, ml);
        LONG line = mlLineOf(lines, ml.edit.cursor());
        LONG rows = mlVisibleLines(hwnd, ml);
        if (line < ml.firstLine)
            ml.firstLine = line;
        else if (line >= ml.firstLine + rows)
            ml.firstLine = line - rows + 1;
        RECTL area = mlTextArea(hwnd, ml);
        LONG lineStart = mlLineStart(lines, line);
        HPS hps = WinGetPS(hwnd);
        LONG x = lookTextWidth(hps, std::string_view(text).substr(lineStart, ml.edit.cursor() - lineStart));
        WinReleasePS(hps);
        LONG width = area.xRight - area.xLeft;
        // Sideways scrolling overshoots by a quarter of the width, so typing at the edge does not
        // scroll at every character. With width 200 and offset 0, a cursor at x 250 sets the
        // offset to 250 - 200 + 50 = 100, which leaves it 50 pixels from the right edge.
        if (x < ml.xOffset)
            ml.xOffset = std::max<LONG>(0, x - width / 4);
        else if (x >= ml.xOffset + width)
            ml.xOffset = x - width + width / 4;
        mlUpdateScrollBars(hwnd, ml);
    }

    // The common end of the editing paths: view, repaint, changed flag, then notification. The
    // owner is told last, so what it queries in reply already reflects the edit. A pure cursor
    // move repaints without notifying.
    void mlAfter(HWND hwnd, Mle& ml, EditResult result)
    {
        if (result == EditResult::Unchanged || result == EditResult::NotAnEditKey)
            return;
        mlKeepCursorVisible(hwnd, ml);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (result == EditResult::Changed) {
            ml.changed = true;
            lookNotify(hwnd, MLN_CHANGE, MPFROMHWND(hwnd));
        } else if (result == EditResult::Refused) {
            lookNotify(hwnd, MLN_OVERFLOW, MPFROMHWND(hwnd));
        }
    }

    // ---- Messages ------------------------------------------------------------------------

    void mlMeasureFont(HWND hwnd, Mle& ml)
    {
        HPS hps = WinGetPS(hwnd);
        FontBox font = lookFontBox(hps);
        WinReleasePS(hps);
        // Floors of 1 keep the divisions by lineHeight valid and make sure a horizontal arrow
        // click moves by something.
        ml.lineHeight = std::max<LONG>(1, font.height);
        ml.descender = font.descender;
        ml.aveWidth = std::max<LONG>(1, font.aveWidth);
    }

    // Puts the bars along the right and bottom edges and ends the vertical one above the
    // horizontal one, so they don't overlap in the corner. A missing bar counts as 0 wide or high.
    void mlLayout(HWND hwnd, Mle& ml)
    {
        RECTL r = lookWindowRect(hwnd);
        LONG margin = (lookStyle(hwnd) & MLS_BORDER) ? 2 : 0;
        LONG cxv = ml.vscroll ? WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) : 0;
        LONG cyh = ml.hscroll ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0;
        if (ml.vscroll)
            WinSetWindowPos(ml.vscroll, HWND_TOP, r.xRight - margin - cxv, r.yBottom + margin + cyh, cxv,
                std::max<LONG>(0, r.yTop - r.yBottom - 2 * margin - cyh), SWP_MOVE | SWP_SIZE);
        if (ml.hscroll)
            WinSetWindowPos(ml.hscroll, HWND_TOP, r.xLeft + margin, r.yBottom + margin,
                std::max<LONG>(0, r.xRight - r.xLeft - 2 * margin - cxv), cyh, SWP_MOVE | SWP_SIZE);
        // A new size changes the visible rows and, with word wrap, the number of lines, so range
        // and thumb must follow.
        mlUpdateScrollBars(hwnd, ml);
    }

    MRESULT mlCreate(HWND hwnd, PCREATESTRUCT create)
    {
        auto* ml = new (std::nothrow) Mle;
        // A TRUE result from WM_CREATE makes Presentation Manager give up creating the window.
        if (!ml)
            return MRFROMLONG(TRUE);
        // Stored before the scroll bars are created, so messages that reach this window meanwhile
        // find their state.
        WinSetWindowPtr(hwnd, 0, ml);
        // The first text does not pass through mlAfter: the field starts out unchanged and sends
        // no MLN_CHANGE.
        if (create && create->pszText)
            ml->edit.setText(mlFromFormat(create->pszText, MLFIE_CFTEXT));
        ULONG style = lookStyle(hwnd);
        if (style & MLS_VSCROLL)
            ml->vscroll = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd,
                HWND_TOP, ML_VSCROLL_ID, nullptr, nullptr);
        if (style & MLS_HSCROLL)
            ml->hscroll = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd,
                HWND_TOP, ML_HSCROLL_ID, nullptr, nullptr);
        // The font comes first, because the layout sets the scroll bar pages from lineHeight.
        mlMeasureFont(hwnd, *ml);
        mlLayout(hwnd, *ml);
        return 0;
    }

    MRESULT mlDestroy(HWND hwnd)
    {
        delete mlData(hwnd);
        // Cleared so that messages arriving after this go to WinDefWindowProc and not to freed
        // memory.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    MRESULT mlSetWindowParams(HWND hwnd, PWNDPARAMS params)
    {
        Mle* ml = mlData(hwnd);
        // Only the text can be set here; a request without WPM_TEXT is answered with FALSE and
        // changes nothing.
        if (!params || !(params->fsStatus & WPM_TEXT))
            return MRFROMLONG(FALSE);
        // A null text pointer empties the field. The scroll position is reset because it belonged
        // to the old text, and the owner hears of the new text as of any other change.
        ml->edit.setText(mlFromFormat(params->pszText ? params->pszText : "", MLFIE_CFTEXT));
        ml->firstLine = ml->xOffset = 0;
        mlAfter(hwnd, *ml, EditResult::Changed);
        return MRFROMLONG(TRUE);
    }

    MRESULT mlQueryWindowParams(HWND hwnd, PWNDPARAMS params)
    {
        return lookQueryTextParams(params, mlData(hwnd)->edit.text());
    }

    MRESULT mlImport(HWND hwnd, PIPT where, ULONG count)
    {
        Mle* ml = mlData(hwnd);
        if (!where || !ml->transfer)
            return 0;
        // The count is cut to the size given with the buffer, so a larger one cannot read past its
        // end.
        std::string text
            = mlFromFormat(std::string_view(ml->transfer, std::min(count, ml->transferSize)), ml->format);
        // The inner minimum keeps the unsigned subtraction from wrapping if the text is already
        // over the limit. With limit 10 and 8 characters held, room is 2, so an import of 5
        // inserts its first 2 and sends MLN_OVERFLOW.
        size_t room = ml->edit.limit() - std::min(ml->edit.limit(), ml->edit.text().size());
        if (text.size() > room) {
            text.resize(room);
            lookNotify(hwnd, MLN_OVERFLOW, MPFROMHWND(hwnd));
        }
        // A negative point means the cursor, and one past the end means the end. The point is then
        // moved behind the inserted text, so imports done one after another join up in order.
        size_t at = *where < 0 ? ml->edit.cursor() : std::min<size_t>(*where, ml->edit.text().size());
        EditResult result = ml->edit.insertAt(at, text);
        *where = static_cast<IPT>(at + text.size());
        mlAfter(hwnd, *ml, result);
        // Counts characters after translation, so a CR LF pair in the buffer adds one.
        return MRFROMLONG(text.size());
    }

    // On return the caller's point and count hold where to go on and how many characters are left,
    // so text larger than the buffer goes out by repeating the message until count is 0.
    MRESULT mlExportMessage(HWND hwnd, PIPT from, PULONG count)
    {
        Mle* ml = mlData(hwnd);
        if (!from || !count)
            return 0;
        LONG point = *from;
        ULONG left = *count;
        ULONG written = mlExport(*ml, point, left);
        *from = point;
        *count = left;
        return MRFROMLONG(written);
    }

    MRESULT mlCharFromLine(HWND hwnd, LONG line)
    {
        Mle* ml = mlData(hwnd);
        Lines lines = mlLines(hwnd, *ml);
        // A negative line asks for the line with the cursor. A line past the last gives -1, which
        // reaches the caller as a ULONG with all bits set.
        if (line < 0)
            line = mlLineOf(lines, ml->edit.cursor());
        return MRFROMLONG(static_cast<ULONG>(mlLineStart(lines, line)));
    }

    MRESULT mlQueryLineLength(HWND hwnd, LONG point)
    {
        Mle* ml = mlData(hwnd);
        size_t at = point < 0 ? ml->edit.cursor() : static_cast<size_t>(point);
        return MRFROMLONG(mlLineLength(mlLines(hwnd, *ml), at));
    }

    MRESULT mlSetSel(HWND hwnd, LONG anchor, LONG cursor)
    {
        Mle* ml = mlData(hwnd);
        size_t end = ml->edit.text().size();
        // A negative value stands for the end of the text, so anchor 0 with cursor -1 selects
        // everything. This does not go through mlAfter, and neither the changed flag nor the owner
        // is involved.
        ml->edit.select(anchor < 0 ? end : anchor, cursor < 0 ? end : cursor);
        mlKeepCursorVisible(hwnd, *ml);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT mlQuerySel(HWND hwnd, USHORT which)
    {
        Mle* ml = mlData(hwnd);
        switch (which) {
        case MLFQS_MINSEL: return MRFROMLONG(ml->edit.selectionStart());
        case MLFQS_MAXSEL: return MRFROMLONG(ml->edit.selectionEnd());
        case MLFQS_ANCHORSEL: return MRFROMLONG(ml->edit.anchor());
        case MLFQS_CURSORSEL: return MRFROMLONG(ml->edit.cursor());
        // Any other code returns both ends packed into 16 bits each; points above 65535 come
        // through whole only by the separate queries.
        default: return MRFROM2SHORT(ml->edit.selectionStart(), ml->edit.selectionEnd());
        }
    }

    // Takes CR LF text whatever MLM_FORMAT says and returns the number of held characters, or 0 if
    // the text did not change. MLS_READONLY is not looked at here: it governs keys and clipboard
    // commands.
    MRESULT mlInsert(HWND hwnd, PCSZ text)
    {
        Mle* ml = mlData(hwnd);
        std::string inserted = mlFromFormat(text ? text : "", MLFIE_CFTEXT);
        EditResult result = ml->edit.type(inserted);
        mlAfter(hwnd, *ml, result);
        return MRFROMLONG(result == EditResult::Changed ? inserted.size() : 0);
    }

    MRESULT mlDelete(HWND hwnd, LONG from, LONG count)
    {
        Mle* ml = mlData(hwnd);
        if (from < 0 || count <= 0)
            return 0;
        size_t before = ml->edit.text().size();
        EditResult result
            = ml->edit.deleteRange(static_cast<size_t>(from), static_cast<size_t>(from) + count);
        mlAfter(hwnd, *ml, result);
        // The difference in size tells how many characters really went, even where the range asked
        // for reaches past the end.
        return MRFROMLONG(before - ml->edit.text().size());
    }

    // The message carries no size, so the buffer must hold the selection plus one byte for the
    // zero. A null buffer returns just the length, which lets a caller ask first and allocate.
    // Breaks come out as plain LF.
    MRESULT mlQuerySelText(HWND hwnd, PCH buffer)
    {
        Mle* ml = mlData(hwnd);
        std::string_view selected = ml->edit.selectedText();
        if (buffer) {
            std::memcpy(buffer, selected.data(), selected.size());
            buffer[selected.size()] = '\0';
        }
        return MRFROMLONG(selected.size());
    }

    MRESULT mlClipboard(HWND hwnd, ULONG msg)
    {
        Mle* ml = mlData(hwnd);
        bool readOnly = (lookStyle(hwnd) & MLS_READONLY) != 0;
        EditResult result = EditResult::Unchanged;
        switch (msg) {
        // In a read-only field a cut still copies but leaves the text alone, while clear and paste
        // do nothing.
        case MLM_CUT: result = readOnly ? ml->edit.copy() : ml->edit.cut(); break;
        case MLM_COPY: result = ml->edit.copy(); break;
        case MLM_CLEAR: result = readOnly ? EditResult::Unchanged : ml->edit.deleteSelection(); break;
        case MLM_PASTE: result = readOnly ? EditResult::Unchanged : ml->edit.paste(); break;
        }
        mlAfter(hwnd, *ml, result);
        return MRFROMLONG(result == EditResult::Changed);
    }

    // The point on line (kept in range) nearest x pixels from the line's start.
    size_t mlPointAt(HWND hwnd, const Mle& ml, LONG line, LONG x)
    {
        const std::string& text = ml.edit.text();
        Lines lines = mlLines(hwnd, ml);
        // Callers pass lines outside the text, such as line - 1 on the first line; this keeps the
        // cursor on the first or last line in those cases.
        line = std::clamp<LONG>(line, 0, mlLineCount(lines) - 1);
        size_t start = lines[line].start;
        size_t end = start + lines[line].length;
        HPS hps = WinGetPS(hwnd);
        size_t at = start;
        LONG previous = 0;
        while (at < end) {
            LONG next = lookTextWidth(hps, std::string_view(text).substr(start, at + 1 - start));
            // Stops at the first character whose middle lies right of x. With 8-pixel characters
            // and x 11, the middles are 4 and 12, so the result is point 1, at 8 pixels. Whole
            // prefixes are measured, as in mlDraw, so a click matches what is painted.
            if ((previous + next) / 2 > x)
                break;
            previous = next;
            ++at;
        }
        WinReleasePS(hps);
        return at;
    }

    // Distance from the start of the cursor's line, with scrolling left out, in the same measure
    // mlPointAt takes. Moving up or down thus keeps the place in pixels, not the character count,
    // which matters in a proportional font.
    LONG mlCursorX(HWND hwnd, const Mle& ml)
    {
        const std::string& text = ml.edit.text();
        Lines lines = mlLines(hwnd, ml);
        LONG lineStart = mlLineStart(lines, mlLineOf(lines, ml.edit.cursor()));
        HPS hps = WinGetPS(hwnd);
        LONG x = lookTextWidth(hps, std::string_view(text).substr(lineStart, ml.edit.cursor() - lineStart));
        WinReleasePS(hps);
        return x;
    }

    // Keys the MLE adds to the common editing keys: lines, pages, line ends and Enter.
    EditResult mlLineKey(HWND hwnd, Mle& ml, USHORT flags, USHORT key)
    {
        const std::string& text = ml.edit.text();
        Extend extend = (flags & KC_SHIFT) ? Extend::Yes : Extend::No;
        Lines lines = mlLines(hwnd, ml);
        LONG line = mlLineOf(lines, ml.edit.cursor());
        LONG rows = mlVisibleLines(hwnd, ml);
        switch (key) {
        case VK_UP: return ml.edit.moveTo(mlPointAt(hwnd, ml, line - 1, mlCursorX(hwnd, ml)), extend);
        case VK_DOWN: return ml.edit.moveTo(mlPointAt(hwnd, ml, line + 1, mlCursorX(hwnd, ml)), extend);
        case VK_PAGEUP: return ml.edit.moveTo(mlPointAt(hwnd, ml, line - rows, mlCursorX(hwnd, ml)), extend);
        case VK_PAGEDOWN:
            return ml.edit.moveTo(mlPointAt(hwnd, ml, line + rows, mlCursorX(hwnd, ml)), extend);
        case VK_HOME:
            if (flags & KC_CTRL)
                return ml.edit.moveTo(0, extend);
            return ml.edit.moveTo(mlLineStart(lines, line), extend);
        case VK_END:
            if (flags & KC_CTRL)
                return ml.edit.moveTo(text.size(), extend);
            return ml.edit.moveTo(lines[line].start + lines[line].length, extend);
        case VK_NEWLINE:
        case VK_ENTER:
            // Reports Unchanged and not NotAnEditKey, so mlChar treats Enter as used and does not
            // pass it on.
            if (lookStyle(hwnd) & MLS_READONLY)
                return EditResult::Unchanged;
            return ml.edit.type("\n");
        }
        return EditResult::NotAnEditKey;
    }

    MRESULT mlChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        Mle* ml = mlData(hwnd);
        USHORT flags = SHORT1FROMMP(mp1);
        USHORT key = SHORT2FROMMP(mp2);
        // Key releases and all keys to a disabled field are handed on without touching the text.
        if (!WinIsWindowEnabled(hwnd) || (flags & KC_KEYUP))
            return navPassKey(hwnd, mp1, mp2);
        EditResult result = EditResult::NotAnEditKey;
        // The line keys are tried first, so Home and End act on lines here. Only a key neither
        // step knows is passed on; one that is known but has no effect still returns TRUE.
        if (flags & KC_VIRTUALKEY)
            result = mlLineKey(hwnd, *ml, flags, key);
        if (result == EditResult::NotAnEditKey)
            result = editApplyKey(ml->edit, flags, key, static_cast<UCHAR>(SHORT1FROMMP(mp2)),
                (lookStyle(hwnd) & MLS_READONLY) != 0);
        if (result == EditResult::NotAnEditKey)
            return navPassKey(hwnd, mp1, mp2);
        mlAfter(hwnd, *ml, result);
        return MRFROMLONG(TRUE);
    }

    size_t mlPointFromMouse(HWND hwnd, const Mle& ml, SHORT x, SHORT y)
    {
        RECTL area = mlTextArea(hwnd, ml);
        // Pixel row yTop - 1 is the topmost of the area. With yTop 100 and lineHeight 12, y 99 to
        // 88 give the first visible line and y 87 the next. During a drag y may lie outside the
        // area; mlPointAt then limits the line.
        LONG line = ml.firstLine + (area.yTop - 1 - y) / ml.lineHeight;
        return mlPointAt(hwnd, ml, line, x - area.xLeft + ml.xOffset);
    }

    MRESULT mlButtonDown(HWND hwnd, SHORT x, SHORT y, USHORT flags)
    {
        Mle* ml = mlData(hwnd);
        if (!WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        WinSetFocus(HWND_DESKTOP, hwnd);
        Extend extend = (flags & KC_SHIFT) ? Extend::Yes : Extend::No;
        // A plain click moves the cursor and a click with Shift extends the selection; the drag
        // that follows always extends.
        mlAfter(hwnd, *ml, ml->edit.moveTo(mlPointFromMouse(hwnd, *ml, x, y), extend));
        ml->tracking = true;
        // With the capture, moves and the release still arrive when the pointer leaves the window,
        // so tracking cannot be left on by a release outside it.
        WinSetCapture(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    }

    MRESULT mlDoubleClick(HWND hwnd, SHORT x, SHORT y)
    {
        Mle* ml = mlData(hwnd);
        if (WinIsWindowEnabled(hwnd))
            mlAfter(hwnd, *ml, ml->edit.selectWordAt(mlPointFromMouse(hwnd, *ml, x, y)));
        return MRFROMLONG(TRUE);
    }

    MRESULT mlMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        Mle* ml = mlData(hwnd);
        if (!ml->tracking)
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        // A drag beyond the area selects a point out of view, and mlAfter then scrolls to it.
        mlAfter(hwnd, *ml, ml->edit.moveTo(mlPointFromMouse(hwnd, *ml, x, y), Extend::Yes));
        return MRFROMLONG(TRUE);
    }

    MRESULT mlButtonUp(HWND hwnd)
    {
        Mle* ml = mlData(hwnd);
        // The capture is released only if a press here took it, so a stray release leaves another
        // window's capture alone.
        if (ml->tracking) {
            ml->tracking = false;
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT mlScroll(HWND hwnd, ULONG msg, USHORT command, SHORT position)
    {
        Mle* ml = mlData(hwnd);
        LONG rows = mlVisibleLines(hwnd, *ml);
        RECTL area = mlTextArea(hwnd, *ml);
        LONG page = area.xRight - area.xLeft;
        // One switch serves both directions: value points to the offset to move, in lines for
        // WM_VSCROLL and in pixels for WM_HSCROLL.
        LONG* value = msg == WM_VSCROLL ? &ml->firstLine : &ml->xOffset;
        LONG line = msg == WM_VSCROLL ? 1 : ml->aveWidth;
        LONG pageStep = msg == WM_VSCROLL ? rows : page;
        switch (command) {
        case SB_LINEUP: *value -= line; break;
        case SB_LINEDOWN: *value += line; break;
        case SB_PAGEUP: *value -= pageStep; break;
        case SB_PAGEDOWN: *value += pageStep; break;
        case SB_SLIDERTRACK:
        case SB_SLIDERPOSITION: *value = position; break;
        default: return 0;
        }
        // The steps above may go below 0. xOffset is corrected here, firstLine by
        // mlUpdateScrollBars, which also stops it at the last page. The cursor stays where it is,
        // even out of view, until the next edit or move brings it back.
        ml->xOffset = std::max<LONG>(0, ml->xOffset);
        mlUpdateScrollBars(hwnd, *ml);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    MRESULT mlSetFocus(HWND hwnd, bool gained)
    {
        // Selection and cursor are painted only with the focus, so gaining or losing it needs a
        // repaint.
        WinInvalidateRect(hwnd, nullptr, FALSE);
        lookNotify(hwnd, gained ? MLN_SETFOCUS : MLN_KILLFOCUS, MPFROMHWND(hwnd));
        return 0;
    }

    MRESULT mlPresParamChanged(HWND hwnd)
    {
        mlMeasureFont(hwnd, *mlData(hwnd));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    MRESULT mlSetTextLimit(HWND hwnd, ULONG limit)
    {
        Mle* ml = mlData(hwnd);
        size_t before = ml->edit.text().size();
        ml->edit.setLimit(limit);
        // A different size after setLimit means the text was cut to the new limit, which counts as
        // a change and is reported to the owner.
        if (ml->edit.text().size() != before)
            mlAfter(hwnd, *ml, EditResult::Changed);
        return MRFROMLONG(TRUE);
    }

    MRESULT mlSetFormat(HWND hwnd, ULONG format)
    {
        // Any value is stored; all but MLFIE_CFTEXT then work without translation.
        mlData(hwnd)->format = format;
        return MRFROMLONG(TRUE);
    }

    // The buffer stays the caller's; the MLE only reads and writes it during import and export.
    MRESULT mlSetImportExport(HWND hwnd, PCH buffer, ULONG size)
    {
        Mle* ml = mlData(hwnd);
        ml->transfer = buffer;
        // The size is forced to 0 along with a null buffer, so the pair can't disagree. The caller
        // must keep the buffer valid until another one, or null, is set.
        ml->transferSize = buffer ? size : 0;
        return MRFROMLONG(TRUE);
    }

    // Sets one of two flags and returns its previous value. Read-only lives in the window style,
    // where the other functions look it up; changed lives in Mle. Neither sends a notification.
    MRESULT mlSetBool(HWND hwnd, ULONG msg, bool value)
    {
        Mle* ml = mlData(hwnd);
        if (msg == MLM_SETREADONLY) {
            bool was = (lookStyle(hwnd) & MLS_READONLY) != 0;
            // The last argument is the mask, so only the MLS_READONLY bit is altered and the other
            // style bits stay.
            WinSetWindowBits(hwnd, QWL_STYLE, value ? MLS_READONLY : 0, MLS_READONLY);
            return MRFROMLONG(was);
        }
        bool was = ml->changed;
        ml->changed = value;
        return MRFROMLONG(was);
    }

    MRESULT EXPENTRY MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Messages can come before WM_CREATE and after WM_DESTROY, when there is no state; they
        // get default handling. Below this test ml is null only for WM_CREATE, so that case must
        // not use it.
        if (msg != WM_CREATE && !mlData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        Mle* ml = mlData(hwnd);
        switch (msg) {
        case WM_CREATE: return mlCreate(hwnd, static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2)));
        case WM_DESTROY: return mlDestroy(hwnd);
        case WM_SIZE: mlLayout(hwnd, *ml); return 0;
        case WM_PAINT: return mlPaint(hwnd);
        case WM_PRESPARAMCHANGED: return mlPresParamChanged(hwnd);
        case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_SETWINDOWPARAMS: return mlSetWindowParams(hwnd, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
        case WM_QUERYWINDOWPARAMS:
            return mlQueryWindowParams(hwnd, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
        case WM_SETFOCUS: return mlSetFocus(hwnd, SHORT1FROMMP(mp2) != 0);
        case WM_CHAR: return mlChar(hwnd, mp1, mp2);
        case WM_BUTTON1DOWN:
            return mlButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), SHORT2FROMMP(mp2));
        case WM_MOUSEMOVE: return mlMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return mlButtonUp(hwnd);
        case WM_BUTTON1DBLCLK: return mlDoubleClick(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_VSCROLL:
        case WM_HSCROLL: return mlScroll(hwnd, msg, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_MLE);
        case MLM_SETTEXTLIMIT: return mlSetTextLimit(hwnd, LONGFROMMP(mp1));
        case MLM_QUERYTEXTLIMIT: return MRFROMLONG(ml->edit.limit());
        case MLM_SETREADONLY:
        case MLM_SETCHANGED: return mlSetBool(hwnd, msg, LONGFROMMP(mp1) != 0);
        case MLM_QUERYREADONLY: return MRFROMLONG((lookStyle(hwnd) & MLS_READONLY) != 0);
        case MLM_QUERYCHANGED: return MRFROMLONG(ml->changed);
        case MLM_QUERYLINECOUNT: return MRFROMLONG(mlLineCount(mlLines(hwnd, *ml)));
        // The cast to a signed type matters: negative values have a meaning of their own in this
        // message and in the length, selection and delete messages below.
        case MLM_CHARFROMLINE: return mlCharFromLine(hwnd, static_cast<LONG>(LONGFROMMP(mp1)));
        case MLM_LINEFROMCHAR: return MRFROMLONG(mlLineOf(mlLines(hwnd, *ml), LONGFROMMP(mp1)));
        case MLM_QUERYLINELENGTH: return mlQueryLineLength(hwnd, static_cast<LONG>(LONGFROMMP(mp1)));
        case MLM_QUERYTEXTLENGTH: return MRFROMLONG(ml->edit.text().size());
        case MLM_QUERYFORMATTEXTLENGTH:
            return MRFROMLONG(mlFormatLength(*ml, LONGFROMMP(mp1), LONGFROMMP(mp2)));
        case MLM_FORMAT: return mlSetFormat(hwnd, LONGFROMMP(mp1));
        case MLM_SETIMPORTEXPORT:
            return mlSetImportExport(hwnd, static_cast<PCH>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
        case MLM_IMPORT: return mlImport(hwnd, static_cast<PIPT>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
        case MLM_EXPORT:
            return mlExportMessage(
                hwnd, static_cast<PIPT>(PVOIDFROMMP(mp1)), static_cast<PULONG>(PVOIDFROMMP(mp2)));
        case MLM_SETSEL:
            return mlSetSel(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), static_cast<LONG>(LONGFROMMP(mp2)));
        case MLM_QUERYSEL: return mlQuerySel(hwnd, SHORT1FROMMP(mp1));
        case MLM_QUERYSELTEXT: return mlQuerySelText(hwnd, static_cast<PCH>(PVOIDFROMMP(mp1)));
        case MLM_INSERT: return mlInsert(hwnd, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
        case MLM_DELETE:
            return mlDelete(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), static_cast<LONG>(LONGFROMMP(mp2)));
        case MLM_CUT:
        case MLM_COPY:
        case MLM_PASTE:
        case MLM_CLEAR: return mlClipboard(hwnd, msg);
        case MLM_RESETUNDO: return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

// Reserves window words for the one pointer that mlData reads at offset 0. The class must be
// registered before a WC_MLE window is created.
bool registerMle(HAB hab) { return WinRegisterClass(hab, WC_MLE, MleWndProc, 0, sizeof(void*)); }

}
