// CtlNotebook.cpp: the notebook helpers: one page of a caller's NBINFO table inserted at the
// end with its tab, status line and dialog, and the tab sizes fitted to the widest and tallest
// tab texts. The table stays the caller's; NBSetupPage fills in the page's dialog and id.
#include "vlctrls.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LONG NB_TAB_MARGIN_X = 10;   // added to the widest tab text
constexpr LONG NB_TAB_MARGIN_Y = 6;    // added to the tallest

struct TabSize {
    LONG width = 0;
    LONG height = 0;
};

TabSize nbTextSize(HPS hps, PCSZ text)
{
    if (!text)
        return {};
    POINTL box[TXTBOX_COUNT] {};
    LONG length = static_cast<LONG>(std::min<size_t>(std::strlen(text), 0x7fffffff));
    if (!GpiQueryTextBox(hps, length, const_cast<PCH>(text), TXTBOX_COUNT, box))
        return {};
    return { box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x,
        box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y };
}

}

BOOL APIENTRY NBSetupPage(PNBINFO info, HWND hwndDlg, USHORT index)
{
    if (!info || !info->pages || index >= info->pageCount)
        return FALSE;
    NBPAGEINFO& page = info->pages[index];
    ULONG book = info->notebookId;
    USHORT style = static_cast<USHORT>(page.tabKind | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON);
    page.pageId = LONGFROMMR(
        WinSendDlgItemMsg(hwndDlg, book, BKM_INSERTPAGE, MPFROMLONG(0), MPFROM2SHORT(style, BKA_LAST)));
    if (!page.pageId)
        return FALSE;   // the notebook refused the page: no dialog is loaded for it
    WinSendDlgItemMsg(hwndDlg, book, BKM_SETTABTEXT, MPFROMLONG(page.pageId), MPFROMP(page.tabText));
    WinSendDlgItemMsg(hwndDlg, book, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(SYSCLR_FIELDBACKGROUND),
        MPFROMLONG(BKA_BACKGROUNDPAGECOLORINDEX));
    page.pageDialog = WinLoadDlg(hwndDlg, hwndDlg, page.pageProc, NULLHANDLE, page.templateId, nullptr);
    WinSendDlgItemMsg(
        hwndDlg, book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(page.pageId), MPFROMHWND(page.pageDialog));
    return LONGFROMMR(WinSendDlgItemMsg(
               hwndDlg, book, BKM_SETSTATUSLINETEXT, MPFROMLONG(page.pageId), MPFROMP(page.statusText)))
        != 0;
}

LONG APIENTRY NBSetTabDimensions(PNBINFO info, HWND hwndDlg)
{
    if (!info)
        return 0;
    HPS hps = WinGetPS(hwndDlg);
    if (!hps)
        return 0;
    TabSize major, minor;
    LONG count = info->pages ? info->pageCount : 0;
    for (LONG i = 0; i < count; ++i) {
        TabSize text = nbTextSize(hps, info->pages[i].tabText);
        TabSize& largest = info->pages[i].tabKind == BKA_MAJOR ? major : minor;
        largest.width = std::max(largest.width, text.width);
        largest.height = std::max(largest.height, text.height);
    }
    WinReleasePS(hps);
    ULONG book = info->notebookId;
    WinSendDlgItemMsg(hwndDlg, book, BKM_SETDIMENSIONS,
        MPFROM2SHORT(major.width + NB_TAB_MARGIN_X, major.height + NB_TAB_MARGIN_Y),
        MPFROMSHORT(BKA_MAJORTAB));
    WinSendDlgItemMsg(hwndDlg, book, BKM_SETDIMENSIONS,
        MPFROM2SHORT(minor.width + NB_TAB_MARGIN_X, minor.height + NB_TAB_MARGIN_Y),
        MPFROMSHORT(BKA_MINORTAB));
    return 1;
}
