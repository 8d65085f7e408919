// CBButtonTest.cpp: the self-drawn button in normal and momentary mode by mouse and keys, its
// faces, its text, a button disabled while held, and the context-menu request of the button
// and of the static control.
#include "ControlsFixture.h"
#include "vlctrls.h"

#include <cstring>

namespace {

// Second parameter expected in the button's WM_COMMAND. The high word is 1 for the pointer and 0
// for a key, and the low word stays 0, where a standard push button puts CMDSRC_PUSHBUTTON.
constexpr ULONG BY_MOUSE = 0x00010000;
constexpr ULONG BY_KEY = 0;
constexpr ULONG WHITE = 0xFFFFFF;
constexpr ULONG PALE = 0xCCCCCC;
constexpr ULONG DARK = 0x808080;

// Context-menu requests that reached the owner, kept in front of the fixture's owner procedure.
std::vector<Note> contextMenus;
PFNWP ownerProc = nullptr;
// Answers the context-menu request itself, so it goes no further. Everything else goes on to the
// procedure that SetUp replaced, which leaves the fixture's handling of the owner as it was.
MRESULT EXPENTRY RecordContextMenus(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTEXTMENU) {
        contextMenus.push_back({ msg, LONGFROMMP(mp1), LONGFROMMP(mp2) });
        return 0;
    }
    return ownerProc(hwnd, msg, mp1, mp2);
}

int paints = 0;
PFNWP buttonProc = nullptr;
// Counts and then passes the message on, because the button must still paint: an update region
// that is never validated would bring WM_PAINT again and again.
MRESULT EXPENTRY CountPaints(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT)
        ++paints;
    return buttonProc(hwnd, msg, mp1, mp2);
}

struct CustomButton : ControlTest {
    void SetUp() override
    {
        // The base comes first, since the registrations and the subclassing below use its hab and
        // owner.
        ControlTest::SetUp();
        ASSERT_TRUE(CBButtonRegister(hab));
        ASSERT_TRUE(CEStaticRegister(hab));
        contextMenus.clear();
        ownerProc = WinSubclassWindow(owner, RecordContextMenus);
    }
    // A 60 x 24 button at (10, 10) on the owner.
    HWND MakeButton(ULONG momentary = 0)
    {
        // The id 201 is the one Commands() puts into each expected note.
        HWND button = Make("CBBUTTONCLASS", 201, "Talk", 0, 10, 10, 60, 24);
        Send(button, CBM_SETMOMENTARY, MPFROMLONG(momentary));
        return button;
    }
    // Call this once per button. A second call would get CountPaints back as the old procedure,
    // and it would then call itself without end.
    void CountPaintsOf(HWND button)
    {
        buttonProc = WinSubclassWindow(button, CountPaints);
        paints = 0;
    }
    // The highlight runs up the left edge of a raised face and along the bottom of a pressed one.
    enum class Face { Raised, Pressed, Other };
    // Runs the queue empty first, so that a pending repaint is on screen before the pixels are
    // read. The origin is at the bottom left: (2, 12) lies halfway up the left edge and (30, 2)
    // midway along the bottom. If both are white or neither is, the result is Other, so a wrongly
    // drawn face fails either expectation.
    Face FaceOf(HWND button)
    {
        pmtest::runUntilIdle(hab);
        const bool left = pmtest::pixelAt(button, 2, 12) == WHITE;
        const bool bottom = pmtest::pixelAt(button, 30, 2) == WHITE;
        if (left && !bottom)
            return Face::Raised;
        if (bottom && !left)
            return Face::Pressed;
        return Face::Other;
    }
    // Clicks come apart in time, so two in a row are never a double click.
    void Wait() { pmtest::advanceClock(1000); }
};

// Builds the expected notes in order, one per source: { BY_MOUSE, BY_MOUSE } gives two commands
// from id 201, as a momentary click does.
std::vector<Note> Commands(std::initializer_list<ULONG> sources)
{
    std::vector<Note> notes;
    for (ULONG source : sources)
        notes.push_back({ WM_COMMAND, 201, source });
    return notes;
}

// The keys a button passes on reach the owner too; only its commands count here.
std::vector<Note> CommandsIn(const std::vector<Note>& notes)
{
    std::vector<Note> commands;
    for (const Note& note : notes)
        if (note.msg == WM_COMMAND)
            commands.push_back(note);
    return commands;
}

}

TEST_F(CustomButton, NormalModeCommandsOnlyAtAReleaseOverItself)
{
    HWND button = MakeButton();
    EXPECT_EQ(FaceOf(button), Face::Raised);
    PressButton(button, 1, 30, 12);
    EXPECT_EQ(FaceOf(button), Face::Pressed);
    // The button is 60 wide, so x = 100 is outside it. The moves still arrive there because the
    // press captured the pointer, and the face follows the pointer in and out.
    MovePointer(button, 100, 12);
    EXPECT_EQ(FaceOf(button), Face::Raised) << "the pointer is off";
    MovePointer(button, 30, 12);
    EXPECT_EQ(FaceOf(button), Face::Pressed) << "back on";
    MovePointer(button, 100, 12);
    // A release outside cancels the press: no command is sent, yet the capture must be given up
    // all the same.
    ReleaseButton(button, 1, 100, 12);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    Wait();
    Click(button, 1, 30, 12);
    EXPECT_EQ(Notes(), Commands({ BY_MOUSE }));
    EXPECT_EQ(FaceOf(button), Face::Raised);
}

TEST_F(CustomButton, MomentaryModeCommandsAtThePressAndAtTheRelease)
{
    HWND button = MakeButton(1);
    PressButton(button, 1, 30, 12);
    // Notes() hands over what came since the last call, so this is the press alone and the same
    // check after the release sees only the second command.
    EXPECT_EQ(Notes(), Commands({ BY_MOUSE }));
    EXPECT_EQ(FaceOf(button), Face::Pressed);
    // FaceOf has just run the queue empty, so the paint caused by the press is over and only later
    // ones are counted.
    CountPaintsOf(button);
    MovePointer(button, 100, 12);
    MovePointer(button, 30, 12);
    MovePointer(button, 100, 12);
    EXPECT_EQ(paints, 0) << "moving the pointer does not redraw it";
    EXPECT_EQ(FaceOf(button), Face::Pressed) << "held down, wherever the pointer is";
    // Unlike in normal mode, a release outside the button still commands, so each press is paired
    // with a release at the owner.
    ReleaseButton(button, 1, 100, 12);
    EXPECT_EQ(Notes(), Commands({ BY_MOUSE }));
    EXPECT_EQ(FaceOf(button), Face::Raised);
}

TEST_F(CustomButton, KeysPressAFocusedButton)
{
    struct Case {
        const char* why;
        ULONG momentary;
        USHORT key;
        std::vector<Note> atDown, atUp;
    };
    const Case cases[] = {
        { "Space, normal", 0, VK_SPACE, {}, Commands({ BY_KEY }) },
        { "Enter, normal", 0, VK_ENTER, {}, Commands({ BY_KEY }) },
        { "Newline, momentary", 1, VK_NEWLINE, Commands({ BY_KEY }), Commands({ BY_KEY }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND button = MakeButton(c.momentary);
        WinSetFocus(HWND_DESKTOP, button);
        // Drops whatever creating and focusing the button sent, so that atDown is compared with
        // the key's own commands only.
        Notes();
        KeyDown(c.key);
        EXPECT_EQ(CommandsIn(Notes()), c.atDown);
        EXPECT_EQ(FaceOf(button), Face::Pressed);
        // A second key down without a key up between them is what auto-repeat delivers. In
        // momentary mode it would otherwise command again while the key is held.
        KeyDown(c.key);
        EXPECT_TRUE(CommandsIn(Notes()).empty()) << "a repeat is not a second press";
        KeyUp(c.key);
        EXPECT_EQ(CommandsIn(Notes()), c.atUp);
        EXPECT_EQ(FaceOf(button), Face::Raised);
        EXPECT_EQ(pmtest::pixelAt(button, 0, 12), 0x000000u) << "the focus outline";
        // The next case makes its button with the same id and in the same place, so this one has
        // to go first.
        WinDestroyWindow(button);
    }
}

TEST_F(CustomButton, DisabledButtonIsGreyedAndIgnoresInput)
{
    HWND button = MakeButton(1);
    // Enabled, these two neighbouring pixels have the same dark colour. The halftone of the
    // disabled face lightens one of the pair, so afterwards they must differ. Which one turns pale
    // depends on how the pattern falls, hence the either-or below.
    ASSERT_EQ(pmtest::pixelAt(button, 1, 12), DARK);
    ASSERT_EQ(pmtest::pixelAt(button, 1, 13), DARK);
    WinEnableWindow(button, FALSE);
    pmtest::runUntilIdle(hab);
    EXPECT_NE(pmtest::pixelAt(button, 1, 12), pmtest::pixelAt(button, 1, 13)) << "the halftone face";
    EXPECT_TRUE(pmtest::pixelAt(button, 1, 12) == PALE || pmtest::pixelAt(button, 1, 13) == PALE);

    // Momentary mode makes this the stricter check, since a press alone would already command
    // there.
    Click(button, 1, 30, 12);
    WinSetFocus(HWND_DESKTOP, button);
    PressKey(VK_SPACE, ' ');
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(CustomButton, ButtonDisabledWhileHeldLeavesTheNextClickToItsTarget)
{
    HWND button = MakeButton(1);
    HWND other = Make(WC_BUTTON, 202, "Other", BS_PUSHBUTTON, 100, 10, 60, 24);
    PressButton(button, 1, 30, 12);
    WinEnableWindow(button, FALSE);   // as an owner does when the press starts something long
    // The capture taken at the press brings this release to the button although it is disabled. It
    // must still end the tracking and free the pointer, or the click on the other button would go
    // to this one.
    ReleaseButton(button, 1, 30, 12);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(Notes(), Commands({ BY_MOUSE })) << "the press only: a disabled button commands nothing";

    Wait();
    Click(other, 1, 30, 12);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_COMMAND, 202, MAKEULONG(CMDSRC_PUSHBUTTON, TRUE) } }));

    WinEnableWindow(button, TRUE);
    EXPECT_EQ(FaceOf(button), Face::Raised) << "the release ended its tracking";
    Wait();
    Click(button, 1, 30, 12);
    // One click gives two commands here, one for the press and one for the release.
    EXPECT_EQ(Notes(), Commands({ BY_MOUSE, BY_MOUSE })) << "and it works again once enabled";
}

TEST_F(CustomButton, ResetEndsAPressWithoutACommand)
{
    HWND button = MakeButton();
    PressButton(button, 1, 30, 12);
    // The reset drops the capture and raises the face. The release that follows is over the button
    // and would command in normal mode, but no press is left for it to complete.
    Send(button, CBM_RESET);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(FaceOf(button), Face::Raised);
    ReleaseButton(button, 1, 30, 12);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(CustomButton, TextIsKeptWithoutRepaintAndQueriedWithinTheCallersBuffer)
{
    HWND button = MakeButton();
    CountPaintsOf(button);
    WinSetWindowText(button, "Hang up");
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(paints, 0) << "the new text shows at the next paint";
    EXPECT_EQ(pmtest::windowText(button), "Hang up");
    EXPECT_EQ(WinQueryWindowTextLength(button), 7);

    char buffer[8];
    // The filler shows how far the button writes. With cchText 4 there is room for "Han" and its
    // NUL, so the last four bytes must stay '#'.
    std::memset(buffer, '#', sizeof buffer);
    WNDPARAMS params {};
    params.fsStatus = WPM_CCHTEXT | WPM_TEXT | WPM_CBCTLDATA | WPM_CBPRESPARAMS;
    params.cchText = 4;
    params.pszText = buffer;
    // Both sizes start at 99 so that the zeros checked below must have been written by the button.
    params.cbCtlData = 99;
    params.cbPresParams = 99;
    EXPECT_EQ(LONGFROMMR(Send(button, WM_QUERYWINDOWPARAMS, &params)), ULONG(TRUE));
    EXPECT_EQ(std::string(buffer, 8), std::string("Han\0####", 8)) << "cut to the buffer, never past it";
    // The count returned is the full length of "Hang up", not the three characters that fitted.
    EXPECT_EQ(params.cchText, 7u);
    EXPECT_EQ(params.cbCtlData, 0u);
    EXPECT_EQ(params.cbPresParams, 0u);

    // Created directly to pass a null title, which must read back as an empty text.
    HWND untitled = WinCreateWindow(
        owner, "CBBUTTONCLASS", nullptr, WS_VISIBLE, 100, 10, 60, 24, owner, HWND_TOP, 203, nullptr, nullptr);
    ASSERT_NE(untitled, NULLHANDLE);
    EXPECT_EQ(pmtest::windowText(untitled), "");
}

TEST_F(CustomButton, ButtonTwoAsksTheOwnerForAContextMenuInItsCoordinates)
{
    HWND button = MakeButton();
    HWND text = Make("CEStaticClass", 204, "Alice", SS_TEXT | DT_LEFT, 100, 50, 80, 16);
    ASSERT_NE(text, NULLHANDLE);
    EXPECT_GT(InkOf(text, 0x000000).count, 10) << "the static still draws its text";
    struct Case {
        const char* why;
        HWND control;
        // The click is given in the control's coordinates and the request is expected in the
        // owner's, which adds the control's position: (5, 6) in the button at (10, 10) becomes
        // (15, 16), and (20, 3) in the static at (100, 50) becomes (120, 53).
        LONG x, y, ownerX, ownerY;
    };
    const Case cases[] = {
        { "button", button, 5, 6, 15, 16 },
        { "static", text, 20, 3, 120, 53 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        contextMenus.clear();
        Wait();
        Click(c.control, 2, c.x, c.y);
        EXPECT_EQ(contextMenus,
            (std::vector<Note> { { WM_CONTEXTMENU, MAKEULONG(c.ownerX, c.ownerY), 0x00010000 } }));
    }
    EXPECT_TRUE(Notes().empty()) << "no command from button 2";
}
