// EditText.h: the text, cursor and selection that the entry field and the MLE edit, with the
// editing keys both share. Positions are character offsets; the selection runs between the
// anchor and the cursor. Knows nothing of windows or drawing.
#pragma once

#include "vlpmctl.h"

#include <string>
#include <string_view>

namespace controls {

enum class Extend { No, Yes };
enum class EditResult { Unchanged, Moved, Changed, Refused, NotAnEditKey };

class EditText {
public:
    explicit EditText(size_t limit)
        : m_limit(limit)
    {
    }

    const std::string& text() const { return m_text; }
    size_t cursor() const { return m_cursor; }
    size_t anchor() const { return m_anchor; }
    size_t selectionStart() const { return std::min(m_anchor, m_cursor); }
    size_t selectionEnd() const { return std::max(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    std::string_view selectedText() const;
    size_t limit() const { return m_limit; }
    bool insertMode() const { return m_insertMode; }

    // Replaces the whole text (cut to the limit); the cursor goes to the start.
    void setText(std::string_view text);
    // A new limit cuts a longer text.
    void setLimit(size_t limit);
    void setInsertMode(bool insert) { m_insertMode = insert; }
    void select(size_t anchor, size_t cursor);
    EditResult moveTo(size_t position, Extend extend);
    // Selects the word (a run of letters and digits, or of other non-blank characters) at position.
    EditResult selectWordAt(size_t position);

    // Types text at the cursor, over the selection (or, in overtype mode, over what follows).
    // Refused, changing nothing, when the result would not fit the limit.
    EditResult type(std::string_view text);
    EditResult insertAt(size_t position, std::string_view text);
    EditResult deleteRange(size_t from, size_t to);
    EditResult deleteSelection();
    EditResult backspace();
    EditResult deleteForward();

    EditResult cut();
    EditResult copy() const;
    EditResult paste();

private:
    std::string m_text;
    size_t m_cursor = 0;
    size_t m_anchor = 0;
    size_t m_limit;
    bool m_insertMode = true;
};

// Applies one WM_CHAR (flags, virtual key, character) to text: printable characters,
// Backspace, Delete, Insert, Left, Right, Home and End (Shift selects), and the clipboard keys
// (Shift+Delete, Ctrl+Insert, Shift+Insert, Ctrl+X, Ctrl+C, Ctrl+V). Key releases and every
// other key give NotAnEditKey. A read-only text only moves and copies.
EditResult editApplyKey(EditText& text, USHORT flags, USHORT virtualKey, UCHAR character, bool readOnly);

}
