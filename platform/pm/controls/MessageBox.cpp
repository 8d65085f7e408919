// MessageBox.cpp: WinMessageBox. The box is a frame with a title bar (so it can be moved) and
// a client that draws the icon and the text (also its window text, for whoever reads the box)
// and holds the buttons. It is modal: its owner's
// top-level window is disabled while a loop of its own runs on the calling thread until a
// button is chosen.
#include "ControlLook.h"
#include "Controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace controls {

namespace {

    // Class of the client window. registerMessageBox must have registered it before a box is
    // opened; otherwise the client can't be created and messageBoxRun returns MBID_ERROR.
    constexpr PCSZ MB_CLIENT_CLASS = "#4.msgbox";
    constexpr LONG MB_MARGIN = 10;
    constexpr LONG MB_ICON_SIZE = 32;
    // Wrapping limit for the text, not a fixed width. A single word wider than this stays whole
    // and widens the box, because mbMeasure takes the widest resulting line.
    constexpr LONG MB_TEXT_WIDTH = 280;
    constexpr LONG MB_BUTTON_HEIGHT = 22;
    constexpr LONG MB_BUTTON_MIN_WIDTH = 64;
    constexpr LONG MB_BUTTON_GAP = 8;
    // The style word packs its choices into fields: the low four bits pick the button set and the
    // next four the icon. The default button is tested separately in messageBoxRun.
    constexpr ULONG MB_BUTTONS_MASK = 0x000f;
    constexpr ULONG MB_ICON_MASK = 0x00f0;

    struct ButtonSpec {
        USHORT id;
        PCSZ text;
    };

    // Lives on the stack of messageBoxRun. The client window holds a plain pointer to it, set once
    // the client exists and cleared before the box goes away.
    struct MessageBoxState {
        ULONG style = 0;
        std::vector<std::string> lines;
        std::vector<ButtonSpec> buttons;
        USHORT cancelId = 0;   // what Esc chooses; 0: Esc does nothing
        // A nonzero value ends the modal loop, so an answer has to be nonzero to count.
        ULONG result = 0;      // the chosen button, 0 until one is
    };

    // Gives the buttons in left-to-right order and sets what Esc and closing mean. The list has at
    // least one entry for any style, which the clamping, gap and wrap-around arithmetic elsewhere
    // relies on.
    std::vector<ButtonSpec> mbButtonsOf(ULONG style, USHORT& cancelId)
    {
        switch (style & MB_BUTTONS_MASK) {
        case MB_OKCANCEL: cancelId = MBID_CANCEL; return { { MBID_OK, "OK" }, { MBID_CANCEL, "Cancel" } };
        case MB_RETRYCANCEL:
            cancelId = MBID_CANCEL;
            return { { MBID_RETRY, "~Retry" }, { MBID_CANCEL, "Cancel" } };
        case MB_ABORTRETRYIGNORE:
            // None of these three answers stands for backing out, so Esc gets no meaning here; the
            // same goes for Yes/No below.
            cancelId = 0;
            return { { MBID_ABORT, "~Abort" }, { MBID_RETRY, "~Retry" }, { MBID_IGNORE, "~Ignore" } };
        case MB_YESNO: cancelId = 0; return { { MBID_YES, "~Yes" }, { MBID_NO, "~No" } };
        case MB_YESNOCANCEL:
            cancelId = MBID_CANCEL;
            return { { MBID_YES, "~Yes" }, { MBID_NO, "~No" }, { MBID_CANCEL, "Cancel" } };
        case MB_CANCEL: cancelId = MBID_CANCEL; return { { MBID_CANCEL, "Cancel" } };
        case MB_ENTER: cancelId = MBID_ENTER; return { { MBID_ENTER, "~Enter" } };
        case MB_ENTERCANCEL:
            cancelId = MBID_CANCEL;
            return { { MBID_ENTER, "~Enter" }, { MBID_CANCEL, "Cancel" } };
        // Catches MB_OK and any value not listed. With a single button there is nothing to decide,
        // so Esc gives the same answer as OK.
        default: cancelId = MBID_OK; return { { MBID_OK, "OK" } };
        }
    }

    // Breaks text into lines no wider than width: at line feeds, else between words.
    std::vector<std::string> mbWrap(HPS hps, std::string_view text, LONG width)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // The test is <= so that empty text, or text ending in a line feed, still yields a final
        // empty line. "a\n\nb" gives "a", "" and "b"; "" gives one empty line.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            std::string_view paragraph
                = text.substr(start, end == std::string_view::npos ? end : end - start);
            std::string line;
            size_t at = 0;
            while (at < paragraph.size()) {
                size_t next = paragraph.find(' ', at);
                std::string_view word
                    = paragraph.substr(at, next == std::string_view::npos ? next : next - at);
                std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                // A word is moved down only if the line already holds something. An overlong word
                // therefore gets a line to itself instead of pushing out an empty one first.
                if (!line.empty() && lookTextWidth(hps, candidate) > width) {
                    lines.push_back(line);
                    line = std::string(word);
                } else {
                    line = candidate;
                }
                if (next == std::string_view::npos)
                    break;
                // Skips one space only. In a run of spaces the further ones become empty words, so
                // "a  b" keeps both spaces when it fits on one line, while spaces at the start of
                // a line vanish.
                at = next + 1;
            }
            lines.push_back(line);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    // Draws one horizontal line per row, with the half width taken from Pythagoras: at radius 15
    // and dy 9 it is sqrt(225 - 81) = 12.
    void mbFillCircle(HPS hps, LONG cx, LONG cy, LONG radius, LONG color)
    {
        for (LONG dy = -radius; dy <= radius; ++dy) {
            LONG half = static_cast<LONG>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
            lookLine(hps, cx - half, cy + dy, cx + half, cy + dy, color);
        }
    }

    // The icon of the box in a square at (x, y): a warning triangle, an error disc, or a disc
    // with a letter for information and questions.
    void mbDrawIcon(HPS hps, LONG x, LONG y, ULONG icon)
    {
        LONG size = MB_ICON_SIZE;
        LONG cx = x + size / 2;
        if (icon == MB_ICONEXCLAMATION) {
            // A black triangle, point up, and a yellow one inside it.
            for (LONG row = 0; row < size - 2; ++row) {
                // Row 0 is the tip, near the top since y grows upwards. The half width gains one
                // unit every two rows, up to 14 at row 29, the base.
                LONG half = row / 2;
                lookLine(hps, cx - half, y + size - 2 - row, cx + half, y + size - 2 - row, LOOK_BLACK);
            }
            // Starting four rows below the tip and ending two rows above the base leaves the black
            // triangle showing as an outline.
            for (LONG row = 4; row < size - 4; ++row) {
                LONG half = (row - 4) / 2;
                lookLine(hps, cx - half, y + size - 2 - row, cx + half, y + size - 2 - row, 0xFFD800);
            }
            lookFill(hps, { cx - 1, y + 9, cx + 2, y + 21 }, LOOK_BLACK);
            lookFill(hps, { cx - 1, y + 4, cx + 2, y + 7 }, LOOK_BLACK);
            return;
        }
        LONG cy = y + size / 2;
        if (icon == MB_ICONHAND) {
            mbFillCircle(hps, cx, cy, size / 2 - 1, 0xC00000);
            // Two strokes of small overlapping squares, one along each diagonal, cross at the
            // centre of the disc.
            for (LONG d = -7; d <= 7; ++d) {
                lookFill(hps, { cx + d - 1, cy + d - 1, cx + d + 2, cy + d + 2 }, LOOK_LIGHT);
                lookFill(hps, { cx + d - 1, cy - d - 1, cx + d + 2, cy - d + 2 }, LOOK_LIGHT);
            }
            return;
        }
        mbFillCircle(hps, cx, cy, size / 2 - 1, 0x0050C0);
        // Any icon value that is not one of the three tested falls through to the letter i below.
        if (icon == MB_ICONQUESTION) {
            lookFill(hps, { cx - 5, cy + 5, cx + 5, cy + 8 }, LOOK_LIGHT);
            lookFill(hps, { cx + 3, cy + 1, cx + 6, cy + 7 }, LOOK_LIGHT);
            lookFill(hps, { cx - 1, cy - 2, cx + 5, cy + 1 }, LOOK_LIGHT);
            lookFill(hps, { cx - 1, cy - 5, cx + 2, cy - 1 }, LOOK_LIGHT);
            lookFill(hps, { cx - 1, cy - 10, cx + 2, cy - 7 }, LOOK_LIGHT);
            return;
        }
        lookFill(hps, { cx - 1, cy + 6, cx + 2, cy + 9 }, LOOK_LIGHT);
        lookFill(hps, { cx - 1, cy - 9, cx + 2, cy + 3 }, LOOK_LIGHT);
    }

    MessageBoxState* mbData(HWND hwnd) { return static_cast<MessageBoxState*>(WinQueryWindowPtr(hwnd, 0)); }

    MRESULT mbPaint(HWND hwnd)
    {
        MessageBoxState* box = mbData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        RECTL rect = lookWindowRect(hwnd);
        lookFill(hps, rect, LOOK_FACE);
        FontBox font = lookFontBox(hps);
        ULONG icon = box->style & MB_ICON_MASK;
        // The text starts at 52 beside an icon (10 + 32 + 10) and at 10 without one. mbMeasure
        // reserves the same extra width, so the two must change together.
        LONG textX = MB_MARGIN + (icon ? MB_ICON_SIZE + MB_MARGIN : 0);
        if (icon)
            mbDrawIcon(hps, MB_MARGIN, rect.yTop - MB_MARGIN - MB_ICON_SIZE, icon);
        LONG top = rect.yTop - MB_MARGIN;
        for (const std::string& line : box->lines) {
            // Text is placed by its baseline: with top 74, height 16 and descender 4 it lies at
            // 62. The line goes in as it is, without lookParseMnemonic, so a tilde in the message
            // is not taken as a marker.
            lookDrawMnemonic(hps, { line, -1 }, textX, top - font.height + font.descender, rect, LOOK_BLACK);
            top -= font.height;
        }
        WinEndPaint(hps);
        return 0;
    }

    // Records the answer and destroys nothing. The loop in messageBoxRun sees the result once the
    // current message has been dispatched, and does the cleaning up there.
    void mbChoose(HWND hwnd, ULONG id)
    {
        if (MessageBoxState* box = mbData(hwnd))
            box->result = id;
    }

    // Tab and the arrows move between the buttons; Esc chooses the cancelling button.
    MRESULT mbChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        MessageBoxState* box = mbData(hwnd);
        USHORT flags = SHORT1FROMMP(mp1);
        if ((flags & KC_KEYUP) || !(flags & KC_VIRTUALKEY))
            return MRFROMLONG(FALSE);
        int step = 0;
        switch (SHORT2FROMMP(mp2)) {
        case VK_ESC:
            if (box->cancelId)
                mbChoose(hwnd, box->cancelId);
            // Esc counts as handled even when it has no meaning for this set of buttons.
            return MRFROMLONG(TRUE);
        case VK_TAB:
        case VK_RIGHT:
        case VK_DOWN: step = 1; break;
        case VK_BACKTAB:
        case VK_LEFT:
        case VK_UP: step = -1; break;
        default: return MRFROMLONG(FALSE);
        }
        HWND focus = WinQueryFocus(HWND_DESKTOP);
        LONG count = static_cast<LONG>(box->buttons.size());
        // If none of the buttons has the focus, the move starts from the first one.
        LONG current = 0;
        for (LONG i = 0; i < count; ++i)
            if (WinWindowFromID(hwnd, box->buttons[i].id) == focus)
                current = i;
        // Adding count before the remainder keeps the index from going negative: from button 0 of
        // 3, a step of -1 gives (0 - 1 + 3) % 3 = 2, the last one.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, box->buttons[(current + step + count) % count].id));
        return MRFROMLONG(TRUE);
    }

    MRESULT EXPENTRY MessageBoxClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // The pointer is null while the client is being created and again once the loop has ended.
        // Messages in those phases get default handling, so the handlers below may use the state
        // unchecked.
        if (!mbData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_PAINT: return mbPaint(hwnd);
        case WM_COMMAND: mbChoose(hwnd, SHORT1FROMMP(mp1)); return 0;
        case WM_CHAR: return mbChar(hwnd, mp1, mp2);
        // Closing must end the loop even where Esc does nothing, so a Yes/No box that is closed
        // answers MBID_ERROR.
        case WM_CLOSE: mbChoose(hwnd, mbData(hwnd)->cancelId ? mbData(hwnd)->cancelId : MBID_ERROR); return 0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    // Climbs the parent chain to the window directly below the desktop. The parent is compared
    // with both the real desktop handle and the HWND_DESKTOP constant. A null window gives
    // NULLHANDLE, which makes the box centre on the screen and disable nothing.
    HWND mbTopLevel(HWND hwnd)
    {
        HWND desktop = WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE);
        while (hwnd) {
            HWND parent = WinQueryWindow(hwnd, QW_PARENT);
            if (!parent || parent == desktop || parent == HWND_DESKTOP)
                return hwnd;
            hwnd = parent;
        }
        return NULLHANDLE;
    }

    struct BoxSize {
        LONG width = 0;
        LONG height = 0;
        std::vector<LONG> buttonWidths;
    };

    // Wraps the text into box.lines for mbPaint and works out the client size, without borders and
    // title bar. The client must already exist, since its presentation space supplies the font
    // metrics.
    BoxSize mbMeasure(HWND client, MessageBoxState& box, PCSZ text)
    {
        BoxSize size;
        HPS hps = WinGetPS(client);
        FontBox font = lookFontBox(hps);
        box.lines = mbWrap(hps, text ? text : "", MB_TEXT_WIDTH);
        LONG textWidth = 0;
        for (const std::string& line : box.lines)
            textWidth = std::max(textWidth, lookTextWidth(hps, line));
        LONG buttonsWidth = 0;
        for (const ButtonSpec& b : box.buttons) {
            // The label is measured without its tilde, and 16 is added as room around it. Short
            // labels get the minimum width.
            LONG w = std::max(MB_BUTTON_MIN_WIDTH, lookTextWidth(hps, lookParseMnemonic(b.text).text) + 16);
            size.buttonWidths.push_back(w);
            // The gap is added from the second button on: two buttons of 64 come to 64 + 8 + 64 =
            // 136.
            buttonsWidth += w + (buttonsWidth ? MB_BUTTON_GAP : 0);
        }
        WinReleasePS(hps);
        bool icon = (box.style & MB_ICON_MASK) != 0;
        LONG textHeight = static_cast<LONG>(box.lines.size()) * font.height;
        // Icon and text stand side by side, so the taller one decides the height. With an icon and
        // one line of height 16 the client is 10 + 32 + 10 + 22 + 10 = 84 high.
        LONG top = std::max(textHeight, icon ? MB_ICON_SIZE : 0);
        size.width
            = std::max(buttonsWidth, textWidth + (icon ? MB_ICON_SIZE + MB_MARGIN : 0)) + 2 * MB_MARGIN;
        size.height = MB_MARGIN + top + MB_MARGIN + MB_BUTTON_HEIGHT + MB_MARGIN;
        return size;
    }

}

ULONG messageBoxRun(
    HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    MessageBoxState box;
    box.style = flStyle;
    box.buttons = mbButtonsOf(flStyle, box.cancelId);

    FRAMECDATA frameData { sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_DLGBORDER, 0, 0 };
    // Created without WS_VISIBLE and with no size, because the size depends on text that can't be
    // measured until the client exists. It is shown once everything is in place.
    HWND frame
        = WinCreateWindow(hwndParent ? hwndParent : HWND_DESKTOP, WC_FRAME, pszCaption ? pszCaption : "",
            FS_DLGBORDER, 0, 0, 0, 0, hwndOwner, HWND_TOP, idWindow, &frameData, nullptr);
    if (!frame)
        return MBID_ERROR;
    HWND client = WinCreateWindow(frame, MB_CLIENT_CLASS, pszText ? pszText : "", WS_VISIBLE, 0, 0, 0, 0,
        frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    if (!client) {
        WinDestroyWindow(frame);
        return MBID_ERROR;
    }
    WinSetWindowPtr(client, 0, &box);
    BoxSize size = mbMeasure(client, box, pszText);

    // Centred on the owner's top-level window, or on the screen.
    LONG frameX = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    LONG frameY = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    // The border counts on both sides, the title bar in the height only. Since the origin is at
    // the bottom left, the client sits at (frameX, frameY) and the title bar takes the room above
    // it.
    LONG cx = size.width + 2 * frameX;
    LONG cy = size.height + 2 * frameY + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    HWND owner = mbTopLevel(hwndOwner);
    RECTL around { 0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
        WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) };
    if (owner) {
        SWP pos {};
        WinQueryWindowPos(owner, &pos);
        around = { pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy };
    }
    // An owner from 100 to 700 and a box 362 wide give (100 + 700 - 362) / 2 = 219. The lower
    // limit of 0 keeps the left and bottom edges on the screen when the owner is small or partly
    // outside.
    LONG x = std::max<LONG>(0, (around.xLeft + around.xRight - cx) / 2);
    LONG y = std::max<LONG>(0, (around.yBottom + around.yTop - cy) / 2);
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    WinSetWindowPos(client, HWND_TOP, frameX, frameY, size.width, size.height, SWP_MOVE | SWP_SIZE);

    size_t defaultIndex = ((flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0);
    // A style may ask for a later button than the set has; MB_DEFBUTTON2 with a lone OK falls back
    // to index 0.
    defaultIndex = std::min(defaultIndex, box.buttons.size() - 1);
    LONG total = 0;
    for (LONG w : size.buttonWidths)
        total += w;
    total += MB_BUTTON_GAP * static_cast<LONG>(size.buttonWidths.size() - 1);
    // Centres the row of buttons: in a client 342 wide, two buttons totalling 136 start at 103 and
    // 175.
    LONG bx = (size.width - total) / 2;
    HWND focus = NULLHANDLE;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == defaultIndex ? BS_DEFAULT : 0);
        // The window id is the MBID value itself, so the id arriving with WM_COMMAND can be stored
        // as the answer directly, and mbChar can find the buttons by it.
        HWND button = WinCreateWindow(client, WC_BUTTON, box.buttons[i].text, style, bx, MB_MARGIN,
            size.buttonWidths[i], MB_BUTTON_HEIGHT, client, HWND_TOP, box.buttons[i].id, nullptr, nullptr);
        if (i == defaultIndex)
            focus = button;
        bx += size.buttonWidths[i] + MB_BUTTON_GAP;
    }

    // An owner that was already disabled, for instance by another modal window, is left alone here
    // and so is not enabled by mistake at the end.
    HWND disabled = owner && WinIsWindowEnabled(owner) ? owner : NULLHANDLE;
    if (disabled)
        WinEnableWindow(disabled, FALSE);
    HWND focusBefore = WinQueryFocus(HWND_DESKTOP);
    WinShowWindow(frame, TRUE);
    WinSetFocus(HWND_DESKTOP, focus);

    HAB hab = WinQueryAnchorBlock(frame);
    QMSG message {};
    bool quit = false;
    while (box.result == 0) {
        // WinGetMsg returns FALSE for WM_QUIT, which ends the box without an answer. No window
        // filter is given, so the thread's other windows keep painting and working meanwhile.
        if (!WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) {
            quit = true;
            break;
        }
        WinDispatchMsg(hab, &message);
    }
    // Detaches the state before the window is destroyed, so that messages sent during destruction
    // take the default path.
    WinSetWindowPtr(client, 0, nullptr);
    // The owner is enabled before the focus returns, as the window that had it may lie inside the
    // owner.
    if (disabled)
        WinEnableWindow(disabled, TRUE);
    WinDestroyWindow(frame);
    // Messages dispatched by the loop may have destroyed that window, hence the check.
    if (focusBefore && WinIsWindow(hab, focusBefore))
        WinSetFocus(HWND_DESKTOP, focusBefore);
    // A WM_QUIT that arrived meanwhile belongs to the caller's own loop.
    if (quit) {
        WinPostQueueMsg(WinQueryWindowULong(hwndOwner ? hwndOwner : focusBefore, QWL_HMQ), WM_QUIT,
            message.mp1, message.mp2);
        return MBID_ERROR;
    }
    return box.result;
}

bool registerMessageBox(HAB hab)
{
    // Reserves window storage for one pointer at offset 0, the slot that mbData reads and
    // messageBoxRun sets.
    return WinRegisterClass(hab, MB_CLIENT_CLASS, MessageBoxClientWndProc, 0, sizeof(void*));
}

}

ULONG APIENTRY WinMessageBox(
    HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    return controls::messageBoxRun(hwndParent, hwndOwner, pszText, pszCaption, idWindow, flStyle);
}
