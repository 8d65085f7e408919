// SnapshotTest.cpp: a dialog holding every standard control, drawn headless and written as a
// PNG file (to $VL_SNAPSHOT_DIR when set, which is how the README's picture is made).
#include "ControlsFixture.h"
#include "vlui.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Builds one dialog from templates, fills its controls with sample content, checks a few pixels
// and writes the picture as a PNG file. The templates must be registered, and the blink class too,
// before WinLoadDlg can create the dialog from them. FillEveryControl then adds what a template
// cannot hold, such as list lines, notebook pages and the menu. The ids in the item table tie the
// parts together, since both the filling and the pixel checks find the controls by them.
constexpr ULONG DARK_RED = DLG_RGB(0x80, 0, 0);

// Each row gives class, text, id, then x, y, width and height, measured from the lower left
// corner, so the buttons at y = 8 are at the bottom. Labels and group boxes that are not addressed
// later have id 0. WS_GROUP on 105 starts the radio button group and WS_GROUP on 107 ends it, so a
// row put between them would join the group.
const DialogItemTemplate everyItem[] = {
    { WC_STATIC, "Status Log", 0, 6, 104, 112, 62, WS_VISIBLE | SS_GROUPBOX, nullptr, 0, 0, nullptr },
    { WC_LISTBOX, "", 101, 11, 108, 102, 48, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, nullptr, 0, 0,
        nullptr },
    { WC_STATIC, "Connection Statistics", 0, 124, 130, 112, 36, WS_VISIBLE | SS_GROUPBOX, nullptr, 0, 0,
        nullptr },
    { WC_STATIC, "Current", 0, 128, 146, 34, 8, WS_VISIBLE | SS_TEXT, nullptr, 0, 0, nullptr },
    { WC_STATIC, "3", 102, 164, 146, 30, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, nullptr, DARK_RED, 0, nullptr },
    { WC_STATIC, "Maximum", 0, 128, 136, 34, 8, WS_VISIBLE | SS_TEXT, nullptr, 0, 0, nullptr },
    { WC_STATIC, "12", 103, 164, 136, 30, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, nullptr, DARK_RED, 0,
        nullptr },
    { UIBLINKCLASS, "", 201, 198, 136, 34, 18, WS_VISIBLE, nullptr, 0, 0, nullptr },
    { WC_BUTTON, "Create icon on desktop", 104, 124, 116, 112, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
        nullptr, 0, 0, nullptr },
    { WC_BUTTON, "~Audio", 105, 124, 105, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
        nullptr, 0, 0, nullptr },
    { WC_BUTTON, "~Video", 106, 178, 105, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, nullptr, 0, 0, nullptr },
    { WC_ENTRYFIELD, "C:\\VANTOREL", 107, 8, 88, 108, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN,
        nullptr, 0, 0, nullptr },
    { WC_SPINBUTTON, "", 108, 124, 88, 46, 12, WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER,
        nullptr, 0, 0, nullptr },
    { WC_SCROLLBAR, "", 109, 176, 89, 60, 9, WS_VISIBLE | SBS_HORZ, nullptr, 0, 0, nullptr },
    { WC_MLE, "", 110, 8, 30, 108, 52, WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL, nullptr, 0, 0,
        nullptr },
    { WC_NOTEBOOK, "", 111, 124, 30, 112, 54, WS_VISIBLE | WS_TABSTOP, nullptr, 0, 0, nullptr },
    { WC_BUTTON, "Install", 1, 8, 8, 50, 15, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT,
        nullptr, 0, 0, nullptr },
    { WC_BUTTON, "Exit", 2, 64, 8, 50, 15, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr, 0, 0, nullptr },
};
// The id 302 is the one WinLoadDlg asks for below. The item count comes from std::size, so rows
// can be added to the table without touching this line.
const DialogTemplate everyDialog { 302, "Vantorel Controls", 10, 10, 244, 182, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", everyItem, std::size(everyItem) };

const MenuItemTemplate fileItems[] = { { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 } };
// An item with a submenu points to its own table and gives that table's length. The other entries
// have neither.
const MenuItemTemplate barItems[] = {
    { "~File", 10, MIS_TEXT | MIS_SUBMENU, 0, fileItems, 1 },
    { "~Options", 11, MIS_TEXT, 0, nullptr, 0 },
    { "~Help", 12, MIS_TEXT, 0, nullptr, 0 },
};
const MenuTemplate everyMenu { 302, barItems, std::size(barItems) };

void FillEveryControl(HWND dialog)
{
    // Loading makes the menu a child of the dialog under the id 302. The frame must then be told
    // by WM_UPDATEFRAME that it has a menu, so that it makes room for it.
    WinLoadMenu(dialog, NULLHANDLE, 302);
    WinSendMsg(dialog, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    for (const char* line : { "Socket opened on port 1779.", "Socket opened on port 1781.",
             "Received call from 10.0.0.7 (a long line that scrolls sideways)",
             "Connection from ann accepted." })
        WinSendDlgItemMsg(dialog, 101, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line));
    // Positions count from zero, so this selects the second line. It has to come after the
    // insertions.
    WinSendDlgItemMsg(dialog, 101, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    WinSendDlgItemMsg(dialog, 104, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    WinSendDlgItemMsg(dialog, 105, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    // The upper limit comes first, then the lower. The limits are set before the value, so that 42
    // is already within 0 to 100 when it arrives.
    WinSendDlgItemMsg(dialog, 108, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(0));
    WinSendDlgItemMsg(dialog, 108, SPBM_SETCURRENTVALUE, MPFROMLONG(42), MPVOID);
    WinSendDlgItemMsg(dialog, 109, SBM_SETSCROLLBAR, MPFROMSHORT(30), MPFROM2SHORT(0, 100));
    // The thumb stands for 20 visible units out of 120.
    WinSendDlgItemMsg(dialog, 109, SBM_SETTHUMBSIZE, MPFROM2SHORT(20, 120), MPVOID);
    WinSetDlgItemText(dialog, 110, "Notice lines\nare read once\nat start-up.");
    HWND book = WinWindowFromID(dialog, 111);
    for (const char* tab : { "~General", "~Network" }) {
        // The returned id is needed for the page's texts and colour. BKA_LAST keeps the tabs in
        // the order of the list.
        ULONG page = LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, MPVOID,
            MPFROM2SHORT(BKA_MAJOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON, BKA_LAST)));
        WinSendMsg(book, BKM_SETTABTEXT, MPFROMLONG(page), MPFROMP(tab));
        WinSendMsg(book, BKM_SETSTATUSLINETEXT, MPFROMLONG(page), MPFROMP("Page 1 of 2"));
        WinSendMsg(book, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(SYSCLR_FIELDBACKGROUND),
            MPFROMLONG(BKA_BACKGROUNDPAGECOLORINDEX));
    }
    WinSendMsg(book, BKM_SETDIMENSIONS, MPFROM2SHORT(50, 16), MPFROMSHORT(BKA_MAJORTAB));
    WinSendDlgItemMsg(dialog, 201, UIBM_WORKING, MPVOID, MPVOID);
}

}

TEST_F(ControlTest, SnapshotOfADialogHoldingEveryControl)
{
    // The dialog has an item of this class, so the class must exist before the dialog is loaded.
    ASSERT_TRUE(UIRegisterBlinkClass(hab));
    ASSERT_TRUE(ResRegisterDialog(&everyDialog));
    ASSERT_TRUE(ResRegisterMenu(&everyMenu));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, WinDefDlgProc, NULLHANDLE, 302, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    FillEveryControl(dialog);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, 107));
    // Half a second of test time passes and the pending work is done before any pixel is read.
    pmtest::advanceClock(500);
    pmtest::runUntilIdle(hab);

    // 0x800000 is the DARK_RED given in the template, so this shows that the item's own colour was
    // used for its text.
    EXPECT_GT(InkOf(WinWindowFromID(dialog, 102), 0x800000).count, 5) << "the dark red value";
    EXPECT_GT(InkOf(WinWindowFromID(dialog, 201), 0x20E020).count, 5) << "a lit lamp";
    EXPECT_EQ(pmtest::pixelAt(WinWindowFromID(dialog, 1), 0, 5), 0x000000u) << "the default button's outline";
    EXPECT_GT(InkOf(WinWindowFromID(dialog, 101), 0x000080).count, 100) << "the selected item";

    const char* where = std::getenv("VL_SNAPSHOT_DIR");
    std::filesystem::path directory
        = where ? std::filesystem::path(where) : std::filesystem::temp_directory_path();
    // The process id in the temporary name keeps test runs at the same time from writing to one
    // file. A directory named in the environment gets the fixed name instead, so a new picture
    // replaces the old one.
    std::filesystem::path file
        = directory / (where ? "controls.png" : "controls-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(pmtest::snapshot(dialog, file.string()));
    // A file of more than 1000 bytes rules out an empty or cut-off picture, but says nothing of
    // what it shows.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    // A picture that was asked for stays, and the temporary one is removed.
    if (!where)
        std::filesystem::remove(file);
    WinDestroyWindow(dialog);
}
