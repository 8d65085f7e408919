// EditText.cpp: the editing rules of the entry field and the MLE.
#include "EditText.h"

#include "Clipboard.h"

#include <algorithm>
#include <cctype>

namespace controls {

// Keeps a text together with a cursor and an anchor, and turns keys into edits on them.
// editApplyKey picks the operation, the operation changes the three together, and the EditResult
// tells the caller whether to redraw, notify its owner or pass the key on. Both offsets must stay
// within the text, so whatever shortens it also moves them. Typing and pasting meet in type(),
// which checks the limit before it touches anything. The view returned here points into the text
// and holds only until the next edit.
std::string_view EditText::selectedText() const
{
    return std::string_view(m_text).substr(selectionStart(), selectionEnd() - selectionStart());
}

void EditText::setText(std::string_view text)
{
    m_text.assign(text.substr(0, std::min(text.size(), m_limit)));
    m_cursor = m_anchor = 0;
}

void EditText::setLimit(size_t limit)
{
    m_limit = limit;
    if (m_text.size() > limit)
        m_text.resize(limit);
    // Offsets beyond the cut would otherwise point past the end of the text.
    m_cursor = std::min(m_cursor, m_text.size());
    m_anchor = std::min(m_anchor, m_text.size());
}

void EditText::select(size_t anchor, size_t cursor)
{
    m_anchor = std::min(anchor, m_text.size());
    m_cursor = std::min(cursor, m_text.size());
}

EditResult EditText::moveTo(size_t position, Extend extend)
{
    position = std::min(position, m_text.size());
    // Without extending, the anchor follows the cursor and the selection is dropped. With anchor 2
    // and cursor 5, moving to 5 still counts as Moved, because the anchor changes.
    size_t anchor = extend == Extend::Yes ? m_anchor : position;
    if (position == m_cursor && anchor == m_anchor)
        return EditResult::Unchanged;
    m_cursor = position;
    m_anchor = anchor;
    return EditResult::Moved;
}

EditResult EditText::selectWordAt(size_t position)
{
    position = std::min(position, m_text.size());
    auto kind = [](char c) {
        // The character tests are undefined for negative values, which a plain char above 0x7f may
        // have.
        unsigned char u = static_cast<unsigned char>(c);
        return std::isspace(u) ? 0 : (std::isalnum(u) ? 1 : 2);
    };
    // A position after the last character takes the word before it: in "foo, bar", 8 becomes 7 and
    // selects 5 to 8, while 3 selects just the comma.
    if (position == m_text.size() && position > 0)
        --position;
    if (m_text.empty() || kind(m_text[position]) == 0)
        return moveTo(position, Extend::No);
    int wanted = kind(m_text[position]);
    size_t from = position, to = position;
    while (from > 0 && kind(m_text[from - 1]) == wanted)
        --from;
    while (to < m_text.size() && kind(m_text[to]) == wanted)
        ++to;
    m_anchor = from;
    m_cursor = to;
    return EditResult::Moved;
}

EditResult EditText::type(std::string_view text)
{
    size_t from = selectionStart();
    size_t to = selectionEnd();
    // Overtype replaces as many characters as are typed: "X" at 2 in "abcdef" gives "abXdef". At
    // the end nothing is left to replace, so the text grows.
    if (!hasSelection() && !m_insertMode)
        to = std::min(m_text.size(), from + text.size());
    // The replaced part is taken off first, so a full text of 32 still accepts one character typed
    // over another.
    if (m_text.size() - (to - from) + text.size() > m_limit)
        return EditResult::Refused;
    m_text.replace(from, to - from, text);
    m_cursor = m_anchor = from + text.size();
    return EditResult::Changed;
}

EditResult EditText::insertAt(size_t position, std::string_view text)
{
    if (text.empty())
        return EditResult::Unchanged;
    if (m_text.size() + text.size() > m_limit)
        return EditResult::Refused;
    position = std::min(position, m_text.size());
    m_text.insert(position, text);
    // A cursor or anchor exactly at the insertion point also moves, and so ends up after the new
    // text.
    if (m_cursor >= position)
        m_cursor += text.size();
    if (m_anchor >= position)
        m_anchor += text.size();
    return EditResult::Changed;
}

EditResult EditText::deleteRange(size_t from, size_t to)
{
    to = std::min(to, m_text.size());
    if (from >= to)
        return EditResult::Unchanged;
    m_text.erase(from, to - from);
    // Offsets inside the deleted range fall to its start, later ones move left by its length.
    // Deleting 2 to 5 leaves 1 alone, turns 4 into 2 and 7 into 4.
    auto shift = [from, to](size_t p) { return p <= from ? p : (p >= to ? p - (to - from) : from); };
    m_cursor = shift(m_cursor);
    m_anchor = shift(m_anchor);
    return EditResult::Changed;
}

EditResult EditText::deleteSelection()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    size_t from = selectionStart();
    deleteRange(from, selectionEnd());
    m_cursor = m_anchor = from;
    return EditResult::Changed;
}

EditResult EditText::backspace()
{
    if (hasSelection())
        return deleteSelection();
    // At 0 the subtraction below would wrap around, as offsets are unsigned.
    if (m_cursor == 0)
        return EditResult::Unchanged;
    return deleteRange(m_cursor - 1, m_cursor);
}

EditResult EditText::deleteForward()
{
    if (hasSelection())
        return deleteSelection();
    return deleteRange(m_cursor, m_cursor + 1);
}

EditResult EditText::cut()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    // The copy has to be made before the deletion, which removes the selected characters.
    clipboardSetText(std::string(selectedText()));
    return deleteSelection();
}

EditResult EditText::copy() const
{
    if (hasSelection())
        clipboardSetText(std::string(selectedText()));
    return EditResult::Unchanged;
}

EditResult EditText::paste()
{
    std::string text = clipboardText();
    // Typing an empty text would delete the selection, so an empty clipboard stops here.
    if (text.empty())
        return EditResult::Unchanged;
    return type(text);
}

}

namespace controls {

EditResult editApplyKey(EditText& text, USHORT flags, USHORT virtualKey, UCHAR character, bool readOnly)
{
    if (flags & KC_KEYUP)
        return EditResult::NotAnEditKey;
    Extend extend = (flags & KC_SHIFT) ? Extend::Yes : Extend::No;
    bool ctrl = (flags & KC_CTRL) != 0;
    // A read-only text answers Unchanged, not NotAnEditKey, so the caller treats the key as used
    // and does not hand it to the dialog.
    auto change = [readOnly](auto&& edit) { return readOnly ? EditResult::Unchanged : edit(); };
    if (flags & KC_VIRTUALKEY) {
        switch (virtualKey) {
        case VK_LEFT:
            // Without Shift, Left only collapses a selection to its start; Right does the same to
            // its end.
            if (extend == Extend::No && text.hasSelection())
                return text.moveTo(text.selectionStart(), Extend::No);
            return text.moveTo(text.cursor() == 0 ? 0 : text.cursor() - 1, extend);
        case VK_RIGHT:
            if (extend == Extend::No && text.hasSelection())
                return text.moveTo(text.selectionEnd(), Extend::No);
            return text.moveTo(text.cursor() + 1, extend);
        case VK_HOME: return text.moveTo(0, extend);
        case VK_END: return text.moveTo(text.text().size(), extend);
        case VK_BACKSPACE: return change([&] { return text.backspace(); });
        case VK_DELETE:
            if (flags & KC_SHIFT)
                return change([&] { return text.cut(); });
            return change([&] { return text.deleteForward(); });
        case VK_INSERT:
            if (ctrl)
                return text.copy();
            if (flags & KC_SHIFT)
                return change([&] { return text.paste(); });
            text.setInsertMode(!text.insertMode());
            // The text and cursor stay put, but Moved makes the field redraw its caret, whose
            // width shows the mode.
            return EditResult::Moved;
        }
    }
    if (!(flags & KC_CHAR) || (flags & KC_ALT))
        return EditResult::NotAnEditKey;
    if (ctrl) {
        // Setting bit 0x20 folds capitals to small letters: 'X' is 0x58 and becomes 0x78, 'x'.
        switch (character | 0x20) {
        case 'x': return change([&] { return text.cut(); });
        case 'c': return text.copy();
        case 'v': return change([&] { return text.paste(); });
        }
        return EditResult::NotAnEditKey;
    }
    if (character < 0x20 || character == 0x7f)
        return EditResult::NotAnEditKey;
    char typed = static_cast<char>(character);
    return change([&] { return text.type(std::string_view(&typed, 1)); });
}

}
