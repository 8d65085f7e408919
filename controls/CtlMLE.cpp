// CtlMLE.cpp: the multi-line entry field helpers: select all, import a text in front of what
// the field holds, and export the whole text as one heap string with its line breaks (CR LF),
// which CtlMLEFreeText frees. The field's own line lengths leave breaks out, so the export
// takes the text as one range rather than adding up lines.
#include "vlctrls.h"

#include <cstdlib>
#include <cstring>

namespace {

// The field keeps the transfer buffer it was given; it is dropped once a transfer is done, so
// no later import or export reaches a buffer its owner has freed.
void ctlMLEDropTransfer(HWND hwndDlg, USHORT id)
{
    WinSendDlgItemMsg(hwndDlg, id, MLM_SETIMPORTEXPORT, MPVOID, MPFROMLONG(0));
}

}

BOOL APIENTRY CtlMLESelectAll(HWND hwndDlg, USHORT id)
{
    ULONG length = LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID));
    return LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(length))) != 0;
}

void APIENTRY CtlMLEImportText(HWND hwndDlg, USHORT id, PCSZ text)
{
    if (!text)
        return;
    ULONG length = static_cast<ULONG>(std::strlen(text));
    HWND mle = WinWindowFromID(hwndDlg, id);
    WinSendDlgItemMsg(hwndDlg, id, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT), MPVOID);
    // The field only reads the buffer while importing.
    WinSendDlgItemMsg(hwndDlg, id, MLM_SETIMPORTEXPORT, MPFROMP(const_cast<PSZ>(text)), MPFROMLONG(length));
    WinEnableWindowUpdate(mle, FALSE);
    IPT at = 0;
    WinSendDlgItemMsg(hwndDlg, id, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(length));
    WinEnableWindowUpdate(mle, TRUE);
    ctlMLEDropTransfer(hwndDlg, id);
}

PSZ APIENTRY CtlMLEExportText(HWND hwndDlg, USHORT id)
{
    if (!WinWindowFromID(hwndDlg, id))
        return nullptr;
    WinSendDlgItemMsg(hwndDlg, id, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT), MPVOID);
    ULONG characters = LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID));
    ULONG bytes = LONGFROMMR(
        WinSendDlgItemMsg(hwndDlg, id, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(characters)));
    auto* buffer = static_cast<PSZ>(std::calloc(static_cast<size_t>(bytes) + 1, 1));
    if (!buffer)
        return nullptr;
    WinSendDlgItemMsg(hwndDlg, id, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(bytes));
    IPT from = 0;
    ULONG left = characters;
    ULONG written = LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, MLM_EXPORT, MPFROMP(&from), MPFROMP(&left)));
    ctlMLEDropTransfer(hwndDlg, id);
    buffer[written < bytes ? written : bytes] = '\0';
    return buffer;
}

void APIENTRY CtlMLEFreeText(PSZ text) { std::free(text); }
