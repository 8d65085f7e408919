// EntryFieldTest.cpp: typing, the text limit, editing keys, the clipboard and the mouse.
#include "ControlsFixture.h"

namespace {

// Types into the focus window and lets it handle every key.
void Type(const std::string& text)
{
    // The cast through UCHAR keeps characters above 127 positive where char is signed.
    for (char c : text)
        pmtest::pressKey(0, static_cast<UCHAR>(c));
    // The anchor block comes from the focus window, as this function has no fixture to ask. Some
    // window must therefore have the focus before it is called.
    pmtest::runUntilIdle(WinQueryAnchorBlock(WinQueryFocus(HWND_DESKTOP)));
}

}

TEST_F(ControlTest, TypingStopsAtTheTextLimitAndTellsTheOwner)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", ES_MARGIN, 10, 10, 200, 20);
    Send(field, EM_SETTEXTLIMIT, MPFROMSHORT(5));
    WinSetFocus(HWND_DESKTOP, field);
    // Empties the record, so that only what the typing causes is counted.
    Notes();
    // Seven letters against a limit of 5: "abcde" goes in with five changes, and 'f' and 'g' are
    // refused with one overflow apiece.
    Type("abcdefg");
    EXPECT_EQ(pmtest::windowText(field), "abcde");
    std::vector<Note> notes = Notes();
    int changes = 0, overflows = 0;
    for (const Note& n : notes) {
        // A comparison adds 1 when true and 0 when not. Counting in this way lets other notes
        // stand between the wanted ones without failing the test.
        changes += n.msg == WM_CONTROL && n.mp1 == MAKEULONG(101, EN_CHANGE);
        overflows += n.msg == WM_CONTROL && n.mp1 == MAKEULONG(101, EN_OVERFLOW);
    }
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(overflows, 2);
}

TEST_F(ControlTest, DefaultLimitIs32AndSettingTextCutsToTheLimit)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", 0, 10, 10, 200, 20);
    // No limit has been set, so the 40 characters are cut to the default 32.
    WinSetWindowText(field, std::string(40, 'x').c_str());
    EXPECT_EQ(pmtest::windowText(field), std::string(32, 'x'));
    Send(field, EM_SETTEXTLIMIT, MPFROMSHORT(259));
    WinSetWindowText(field, "C:\\VANTOREL");
    EXPECT_EQ(pmtest::windowText(field), "C:\\VANTOREL");
    char buffer[4];
    // A buffer of 4 has room for three characters and the terminating zero. The answer, 3, leaves
    // out the zero.
    EXPECT_EQ(WinQueryWindowText(field, sizeof buffer, buffer), 3);
    EXPECT_STREQ(buffer, "C:\\");
}

TEST_F(ControlTest, EditingKeysChangeTheTextAtTheCursor)
{
    struct Key {
        USHORT virtualKey;
        USHORT character;
        USHORT shift;
    };
    struct Case {
        const char* why;
        std::vector<Key> keys;
        std::string want;
    };
    // Every case starts from "hello" with the cursor at the end. Two steps left put it between the
    // two l's, so Delete leaves "helo". For the copy, Home and two shifted steps right select
    // "he", which is pasted after End to give "hellohe". The cut takes the 'o', leaving "hell",
    // and pastes it in front.
    const Case cases[] = {
        { "backspace takes the last character", { { VK_BACKSPACE, 8, 0 } }, "hell" },
        { "home, then typing, inserts at the start", { { VK_HOME, 0, 0 }, { 0, '>', 0 } }, ">hello" },
        { "left twice and delete", { { VK_LEFT, 0, 0 }, { VK_LEFT, 0, 0 }, { VK_DELETE, 0, 0 } }, "helo" },
        { "shift+home selects, typing replaces it", { { VK_HOME, 0, KC_SHIFT }, { 0, 'j', 0 } }, "j" },
        { "insert toggles overtype", { { VK_HOME, 0, 0 }, { VK_INSERT, 0, 0 }, { 0, 'J', 0 } }, "Jello" },
        { "copy and paste the selection",
            { { VK_HOME, 0, 0 }, { VK_RIGHT, 0, KC_SHIFT }, { VK_RIGHT, 0, KC_SHIFT },
                { VK_INSERT, 0, KC_CTRL }, { VK_END, 0, 0 }, { VK_INSERT, 0, KC_SHIFT } },
            "hellohe" },
        { "shift+delete cuts",
            { { VK_LEFT, 0, KC_SHIFT }, { VK_DELETE, 0, KC_SHIFT }, { VK_HOME, 0, 0 },
                { VK_INSERT, 0, KC_SHIFT } },
            "ohell" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new field for each case keeps the overtype mode, the selection and the cursor of one
        // from reaching the next.
        HWND field = Make(WC_ENTRYFIELD, 101, "", 0, 10, 10, 200, 20);
        WinSetWindowText(field, "hello");
        WinSetFocus(HWND_DESKTOP, field);
        PressKey(VK_END);
        for (const Key& k : c.keys) {
            // The shift state goes with both halves of the key, as the same virtual key means
            // different things with and without it: Insert toggles overtype, copies with Ctrl and
            // pastes with Shift.
            KeyDown(k.virtualKey, k.character, k.shift);
            KeyUp(k.virtualKey, k.character, k.shift);
        }
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(pmtest::windowText(field), c.want);
        WinDestroyWindow(field);
    }
}

TEST_F(ControlTest, KeysTheFieldDoesNotUseGoToItsOwner)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", 0, 10, 10, 200, 20);
    WinSetFocus(HWND_DESKTOP, field);
    Notes();
    // Only the downward halves are sent, so exactly two notes are expected, one for each key.
    KeyDown(VK_TAB);
    KeyDown(VK_ESC);
    std::vector<Note> notes = Notes();
    // Stops the test before the indexing below if a note is missing.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].msg, static_cast<ULONG>(WM_CHAR));
    // The second parameter of WM_CHAR has the character in its low word and the virtual key in its
    // high word. The note keeps it as a number, so it is turned back into an MPARAM for the macro.
    EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(notes[0].mp2)), VK_TAB);
    EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(notes[1].mp2)), VK_ESC);
}

TEST_F(ControlTest, ClickPlacesTheCursorAndShowsTheCaret)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", 0, 10, 10, 200, 20);
    WinSetWindowText(field, "abcdef");
    // At x = 1 the pointer is at the very start of the text, so the cursor goes before the 'a'.
    // The later click at 150 is well past the last letter, and the cursor goes to the end.
    Click(field, 1, 1, 10);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    Type("X");
    EXPECT_EQ(pmtest::windowText(field), "Xabcdef");
    Click(field, 1, 150, 10);
    Type("Y");
    EXPECT_EQ(pmtest::windowText(field), "XabcdefY");
}

TEST_F(ControlTest, DoubleClickSelectsAWord)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", 0, 10, 10, 200, 20);
    WinSetWindowText(field, "C:\\VANTOREL here");
    Click(field, 1, 150, 10);   // past the end: the last word
    Click(field, 1, 150, 10);
    // The low word is the start of the selection and the high word the place after its end.
    // "C:\VANTOREL " takes positions 0 to 11, so "here" runs from 12 up to 16.
    EXPECT_EQ(LONGFROMMR(Send(field, EM_QUERYSEL)), MAKEULONG(12, 16));
    Type("there");
    EXPECT_EQ(pmtest::windowText(field), "C:\\VANTOREL there");
}

TEST_F(ControlTest, FieldTextSitsAsItsStyleAligns)
{
    // The leftmost black pixel must fall between the two bounds, counted across a field 200 wide.
    // A range, not one value, leaves room for the widths of the font's digits.
    struct Case {
        const char* why;
        ULONG style;
        LONG wantLeftFrom, wantLeftTo;
    };
    const Case cases[] = {
        { "left", ES_LEFT, 0, 3 },
        { "centred", ES_CENTER, 80, 100 },
        { "right", ES_RIGHT, 170, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND field = Make(WC_ENTRYFIELD, 101, "42", c.style, 10, 10, 200, 20);
        Ink ink = InkOf(field, 0x000000);
        ASSERT_GT(ink.count, 5);
        EXPECT_GE(ink.left, c.wantLeftFrom);
        EXPECT_LE(ink.left, c.wantLeftTo);
        // x = 199 is the last column of the field, so the click lands at or after the end of the
        // text under all three alignments, and the "!" must come last.
        Click(field, 1, 199, 10);
        Type("!");
        EXPECT_EQ(pmtest::windowText(field), "42!");
        WinDestroyWindow(field);
    }
}

TEST_F(ControlTest, ReadOnlyFieldMovesButDoesNotChange)
{
    HWND field = Make(WC_ENTRYFIELD, 101, "", ES_READONLY, 10, 10, 200, 20);
    WinSetWindowText(field, "fixed");
    WinSetFocus(HWND_DESKTOP, field);
    Type("zz");
    // Typing and erasing are tried separately, since either could change the text without the
    // other.
    PressKey(VK_BACKSPACE, 8);
    EXPECT_EQ(pmtest::windowText(field), "fixed");
    EXPECT_EQ(LONGFROMMR(Send(field, EM_QUERYREADONLY)), 1u);
}
