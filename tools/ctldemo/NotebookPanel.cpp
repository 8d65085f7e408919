// NotebookPanel.cpp: the helpers' panel of the demo: a notebook whose pages NBSetupPage builds
// from a table, with tabs sized by NBSetTabDimensions; the first page holds an MLE filled with
// CtlMLEImportText and a spin button.
#include "CtlDemo.h"

namespace {

// Builds a three-page notebook from static tables. pageDialogs describes the controls of each
// page, and pages ties a template to its tab, status text and window procedure through the same
// PAGE_ number. notebookPanelCreate registers the templates first, then creates the book, sets up
// its pages and sizes the tabs; a failure at any step makes the panel fail.
constexpr LONG NOTEBOOK_PANEL_WIDTH = 420;
constexpr LONG NOTEBOOK_PANEL_HEIGHT = 240;
constexpr ULONG NOTEBOOK_ID = 700;
constexpr ULONG PAGE_GENERAL = 710;
constexpr ULONG PAGE_OPTIONS = 711;
constexpr ULONG PAGE_ABOUT = 712;
constexpr USHORT NOTES_ID = 720;
constexpr USHORT PORT_ID = 721;

const DialogItemTemplate generalItems[] = {
    { WC_STATIC, "Notes:", 0, 3, 75, 45, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, nullptr, 0, 0, nullptr },
    { WC_MLE, "", NOTES_ID, 3, 22, 120, 51, WS_VISIBLE | MLS_BORDER | MLS_WORDWRAP, nullptr, 0, 0, nullptr },
    { WC_STATIC, "Port:", 0, 3, 9, 22, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, nullptr, 0, 0, nullptr },
    { WC_SPINBUTTON, "", PORT_ID, 30, 9, 38, 9, WS_VISIBLE | SPBS_NUMERICONLY | SPBS_MASTER, nullptr, 0, 0,
        nullptr },
};
const DialogItemTemplate optionsItems[] = {
    { WC_BUTTON, "Show people who log in", 0, 3, 67, 112, 8, WS_VISIBLE | BS_AUTOCHECKBOX, nullptr, 0, 0,
        nullptr },
    { WC_BUTTON, "Beep on a private message", 0, 3, 57, 112, 8, WS_VISIBLE | BS_AUTOCHECKBOX, nullptr, 0, 0,
        nullptr },
};
const DialogItemTemplate aboutItems[] = {
    { WC_STATIC, "Vantorel controls library", 0, 3, 67, 120, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, nullptr, 0, 0,
        nullptr },
};
// The last number in each row is the length of its item array, counted by hand: a control added
// above must be counted here too.
const DialogTemplate pageDialogs[] = {
    { PAGE_GENERAL, "", 0, 0, 135, 82, 0, 0, "8.Helv", generalItems, 4 },
    { PAGE_OPTIONS, "", 0, 0, 135, 82, 0, 0, "8.Helv", optionsItems, 2 },
    { PAGE_ABOUT, "", 0, 0, 135, 82, 0, 0, "8.Helv", aboutItems, 1 },
};

// Fills the controls when the dialog starts and leaves everything else to the default procedure.
MRESULT EXPENTRY GeneralPageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        CtlMLEImportText(
            hwnd, NOTES_ID, "Notes for the people on this server.\r\nEach line keeps its break.");
        // The upper limit comes first, then the lower. They are set before the value, so that 1779
        // falls within 1 to 65535.
        WinSendDlgItemMsg(hwnd, PORT_ID, SPBM_SETLIMITS, MPFROMLONG(65535), MPFROMLONG(1));
        WinSendDlgItemMsg(hwnd, PORT_ID, SPBM_SETCURRENTVALUE, MPFROMLONG(1779), MPVOID);
        // FALSE says that the focus was not moved, so the system chooses the first control.
        return MRFROMLONG(FALSE);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Fields not named here stay zero. The casts only satisfy the PSZ type: the texts are literals and
// must not be written to.
NBPAGEINFO notebookPage(PFNWP procedure, PCSZ tab, PCSZ status, ULONG templateId, USHORT kind)
{
    NBPAGEINFO page {};
    page.pageProc = procedure;
    page.statusText = const_cast<PSZ>(status);
    page.tabText = const_cast<PSZ>(tab);
    page.templateId = templateId;
    page.tabKind = kind;
    return page;
}

NBPAGEINFO pages[] = {
    notebookPage(GeneralPageProc, "General", "Page 1 of 3", PAGE_GENERAL, BKA_MAJOR),
    notebookPage(WinDefDlgProc, "Options", "Page 2 of 3", PAGE_OPTIONS, BKA_MINOR),
    notebookPage(WinDefDlgProc, "About", "Page 3 of 3", PAGE_ABOUT, BKA_MAJOR),
};
// The 3 is the length of pages and bounds the set-up loop.
NBINFO notebook { pages, 3, NOTEBOOK_ID };

bool notebookPanelCreate(HAB, HWND parent, LONG x, LONG y, const std::vector<std::string>&)
{
    for (const DialogTemplate& page : pageDialogs)
        if (!ResRegisterDialog(&page))
            return false;
    HWND book = WinCreateWindow(parent, WC_NOTEBOOK, "", WS_VISIBLE, x, y, NOTEBOOK_PANEL_WIDTH,
        NOTEBOOK_PANEL_HEIGHT, parent, HWND_TOP, NOTEBOOK_ID, nullptr, nullptr);
    if (!book)
        return false;
    // The helpers get the parent and the notebook's id, so the book must already exist as its
    // child under NOTEBOOK_ID.
    for (USHORT i = 0; i < notebook.pageCount; ++i)
        if (!NBSetupPage(&notebook, parent, i))
            return false;
    return NBSetTabDimensions(&notebook, parent) == 1;
}

const bool added
    = CtlDemoAddPanel({ "notebook", NOTEBOOK_PANEL_WIDTH, NOTEBOOK_PANEL_HEIGHT, notebookPanelCreate });

}
