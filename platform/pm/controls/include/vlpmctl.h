/* vlpmctl.h: the standard controls of the window manager library: their styles, messages,
 * notifications and records, the popup menu and the message box. The classes (WC_STATIC,
 * WC_BUTTON, ...) and the window manager itself are in vlpm.h; drawing is in vlgpi.h.
 * Item indices of the list box travel as 32-bit values (MPFROMLONG); the LIT_* values may
 * also come as 16-bit ones (MPFROMSHORT), so lists longer than 32767 items work either way. */
#ifndef VLPMCTL_H
#define VLPMCTL_H

#include "vlgpi.h"
#include "vlpm.h"

/* ---- Dialog codes (WM_QUERYDLGCODE): what kind of control the dialog manager sees ------- */

#define WM_QUERYDLGCODE  0x003a
#define WM_MATCHMNEMONIC 0x003d

#define DLGC_ENTRYFIELD  0x0001
#define DLGC_BUTTON      0x0002
#define DLGC_RADIOBUTTON 0x0004
#define DLGC_STATIC      0x0008
#define DLGC_DEFAULT     0x0010
#define DLGC_PUSHBUTTON  0x0020
#define DLGC_CHECKBOX    0x0040
#define DLGC_SCROLLBAR   0x0080
#define DLGC_MENU        0x0100
#define DLGC_TABONCLICK  0x0200
#define DLGC_MLE         0x0400
#define DLGC_LISTBOX     0x0800

/* ---- Title bar --------------------------------------------------------------------------- */

#define TBM_SETHILITE   0x01e3 /* mp1: TRUE for the active colours, FALSE for the inactive ones */
#define TBM_QUERYHILITE 0x01e4
#define TBM_TRACKMOVE   0x01e5 /* the frame follows the pointer until a button goes up */

/* The frame's system menu button (FID_SYSMENU) and minimise button (FID_MINMAX). */
#define WC_SYSMENUBUTTON ((PCSZ) "#SysMenu")
#define WC_MINBUTTON     ((PCSZ) "#MinButton")

/* ---- Static ------------------------------------------------------------------------------ */

/* The low byte chooses the kind; text statics take DT_* alignment bits in the same word. */
#define SS_TEXT          0x0001L
#define SS_GROUPBOX      0x0002L
#define SS_FGNDRECT      0x0005L
#define SS_HALFTONERECT  0x0006L
#define SS_BKGNDRECT     0x0007L
#define SS_FGNDFRAME     0x0008L
#define SS_HALFTONEFRAME 0x0009L
#define SS_BKGNDFRAME    0x000aL
#define SS_AUTOSIZE      0x0040L

/* ---- Buttons ----------------------------------------------------------------------------- */

#define BS_PUSHBUTTON      0L
#define BS_CHECKBOX        1L
#define BS_AUTOCHECKBOX    2L
#define BS_RADIOBUTTON     3L
#define BS_AUTORADIOBUTTON 4L
#define BS_3STATE          5L
#define BS_AUTO3STATE      6L
#define BS_PRIMARYSTYLES   0x000fL
#define BS_DEFAULT         0x0400L
#define BS_NOPOINTERFOCUS  0x0800L

#define BM_CLICK       0x0120
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE   0x0123
#define BM_QUERYCHECK  0x0124 /* result: 0 unchecked, 1 checked, 2 indeterminate */
#define BM_SETCHECK    0x0125 /* mp1: new state; result: the previous state */
#define BM_SETDEFAULT  0x0126 /* mp1: TRUE gives the button the default look */

/* WM_CONTROL codes of check boxes and radio buttons (push buttons send WM_COMMAND). */
#define BN_CLICKED    1
#define BN_DBLCLICKED 2

#define WinCheckButton(hwndDlg, id, state)                                                                   \
    LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(state), MPVOID))
#define WinEnableControl(hwndDlg, id, fEnable) WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable)
#define WinQueryButtonCheckstate(hwndDlg, id)                                                                \
    LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID))

/* ---- Entry field ------------------------------------------------------------------------- */

#define ES_LEFT       0x0000L
#define ES_CENTER     0x0001L
#define ES_RIGHT      0x0002L
#define ES_AUTOSCROLL 0x0004L
#define ES_MARGIN     0x0008L
#define ES_READONLY   0x0020L
#define ES_UNREADABLE 0x0080L

#define EM_QUERYCHANGED   0x0140
#define EM_QUERYSEL       0x0141 /* result: MRFROM2SHORT(first, last) */
#define EM_SETSEL         0x0142 /* mp1: MPFROM2SHORT(first, last); the cursor goes to last */
#define EM_SETTEXTLIMIT   0x0143 /* mp1: the most characters the field holds (32 by default) */
#define EM_CUT            0x0144
#define EM_COPY           0x0145
#define EM_CLEAR          0x0146
#define EM_PASTE          0x0147
#define EM_QUERYFIRSTCHAR 0x0148
#define EM_SETFIRSTCHAR   0x0149
#define EM_QUERYREADONLY  0x014a
#define EM_SETREADONLY    0x014b
#define EM_SETINSERTMODE  0x014c

#define EN_SETFOCUS  0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE    0x0004
#define EN_SCROLL    0x0008
#define EN_OVERFLOW  0x0020

/* ---- List box ---------------------------------------------------------------------------- */

#define LS_MULTIPLESEL 0x0001L
#define LS_NOADJUSTPOS 0x0004L
#define LS_HORZSCROLL  0x0008L

#define LM_SETITEMHANDLE   0x0169
#define LM_QUERYITEMHANDLE 0x016a
#define LM_SEARCHSTRING    0x016b /* mp1: MPFROM2SHORT(LSS_* flags, start index or LIT_FIRST) */
#define LM_QUERYTOPINDEX   0x016d
#define LM_DELETEALL       0x016e

#define LIT_END            (-1)
#define LIT_SORTASCENDING  (-2)
#define LIT_SORTDESCENDING (-3)
#define LIT_FIRST          (-1)
#define LIT_NONE           (-1)
#define LIT_MEMERROR       (-2)
#define LIT_ERROR          (-3)

/* Without LSS_SUBSTRING or LSS_PREFIX a search matches whole items only. */
#define LSS_SUBSTRING     0x0001
#define LSS_PREFIX        0x0002
#define LSS_CASESENSITIVE 0x0004

#define LN_SELECT    1
#define LN_SETFOCUS  2
#define LN_KILLFOCUS 3
#define LN_SCROLL    4
#define LN_ENTER     5

/* ---- Scroll bar -------------------------------------------------------------------------- */

#define SBS_HORZ 0L
#define SBS_VERT 1L

#define SBM_SETSCROLLBAR 0x01a0 /* mp1: position; mp2: MPFROM2SHORT(first, last); last < first disables */
#define SBM_SETPOS       0x01a1
#define SBM_QUERYPOS     0x01a2
#define SBM_QUERYRANGE   0x01a3 /* result: MRFROM2SHORT(first, last) */
#define SBM_SETTHUMBSIZE 0x01a6 /* mp1: MPFROM2SHORT(visible, total) */

/* WM_HSCROLL and WM_VSCROLL: mp1 = the scroll bar's id, mp2 = MPFROM2SHORT(position, command). */
#define SB_LINEUP         1
#define SB_LINEDOWN       2
#define SB_LINELEFT       1
#define SB_LINERIGHT      2
#define SB_PAGEUP         3
#define SB_PAGEDOWN       4
#define SB_PAGELEFT       3
#define SB_PAGERIGHT      4
#define SB_SLIDERTRACK    5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL      7

/* ---- Menu -------------------------------------------------------------------------------- */

#define MIT_END      (-1)
#define MIT_NONE     (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR    (-1)
#define MID_NONE     MIT_NONE

#define MM_INSERTITEM          0x0180 /* mp1: PMENUITEM; mp2: its text; result: its position or MIT_ERROR */
#define MM_DELETEITEM          0x0181 /* mp1: MPFROM2SHORT(id, search submenus) */
#define MM_QUERYITEM           0x0182 /* mp1: MPFROM2SHORT(id, search submenus); mp2: PMENUITEM to fill */
#define MM_SETITEM             0x0183
#define MM_QUERYITEMCOUNT      0x0184
#define MM_STARTMENUMODE       0x0185
#define MM_ENDMENUMODE         0x0186
#define MM_REMOVEITEM          0x0188 /* as MM_DELETEITEM, but a submenu is kept, not destroyed */
#define MM_SELECTITEM          0x0189 /* mp1: MPFROM2SHORT(id, search submenus) */
#define MM_QUERYSELITEMID      0x018a
#define MM_QUERYITEMTEXT       0x018b /* mp1: MPFROM2SHORT(id, buffer size); mp2: buffer */
#define MM_QUERYITEMTEXTLENGTH 0x018c
#define MM_SETITEMTEXT         0x018e /* mp1: id; mp2: text */
#define MM_ITEMPOSITIONFROMID  0x018f
#define MM_ITEMIDFROMPOSITION  0x0190
#define MM_QUERYITEMATTR                                                                                     \
    0x0191 /* mp1: MPFROM2SHORT(id, search submenus); mp2: mask; result: attrs & mask                        \
            */
#define MM_SETITEMATTR        0x0192 /* mp1: as above; mp2: MPFROM2SHORT(mask, values) */
#define MM_ISITEMVALID        0x0193
#define MM_QUERYITEMRECT      0x0194
#define MM_QUERYDEFAULTITEMID 0x0431
#define MM_SETDEFAULTITEMID   0x0432

typedef struct _MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
} MENUITEM, *PMENUITEM;

/* WinPopupMenu flags. */
#define PU_POSITIONONITEM   0x0001
#define PU_HCONSTRAIN       0x0002
#define PU_VCONSTRAIN       0x0004
#define PU_NONE             0x0000
#define PU_MOUSEBUTTON1DOWN 0x0008
#define PU_MOUSEBUTTON2DOWN 0x0010
#define PU_SELECTITEM       0x0020
#define PU_MOUSEBUTTON1     0x0040
#define PU_MOUSEBUTTON2     0x0080
#define PU_MOUSEBUTTON3     0x0100
#define PU_KEYBOARD         0x0200

/* Shows hwndMenu at (x, y) of hwndParent for hwndOwner, which receives WM_COMMAND for the
 * chosen item and WM_MENUEND when the menu goes away. Returns at once; the menu runs from the
 * owner thread's message loop. */
VL_API BOOL APIENTRY WinPopupMenu(
    HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

/* ---- Message box ------------------------------------------------------------------------- */

#define MB_OK               0x0000
#define MB_OKCANCEL         0x0001
#define MB_RETRYCANCEL      0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO            0x0004
#define MB_YESNOCANCEL      0x0005
#define MB_CANCEL           0x0006
#define MB_ENTER            0x0007
#define MB_ENTERCANCEL      0x0008
#define MB_NOICON           0x0000
#define MB_ICONQUESTION     0x0010
#define MB_ICONEXCLAMATION  0x0020
#define MB_WARNING          MB_ICONEXCLAMATION
#define MB_CUAWARNING       MB_ICONEXCLAMATION
#define MB_ICONASTERISK     0x0030
#define MB_INFORMATION      MB_ICONASTERISK
#define MB_ICONHAND         0x0040
#define MB_ERROR            MB_ICONHAND
#define MB_CUACRITICAL      MB_ICONHAND
#define MB_DEFBUTTON1       0x0000
#define MB_DEFBUTTON2       0x0100
#define MB_DEFBUTTON3       0x0200
#define MB_APPLMODAL        0x0000
#define MB_SYSTEMMODAL      0x1000
#define MB_MOVEABLE         0x4000

#define MBID_OK     1
#define MBID_CANCEL 2
#define MBID_ABORT  3
#define MBID_RETRY  4
#define MBID_IGNORE 5
#define MBID_YES    6
#define MBID_NO     7
#define MBID_ENTER  9
#define MBID_ERROR  0xffff

/* Shows a modal box with the text, the buttons flStyle names and its icon, centred on the
 * owner, and returns the MBID_* of the button chosen once it is gone (Esc: Cancel, or the
 * only button). A null caption leaves the title bar empty. */
VL_API ULONG APIENTRY WinMessageBox(
    HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

/* ---- Multi-line entry field -------------------------------------------------------------- */

#define MLS_WORDWRAP 0x0001L
#define MLS_BORDER   0x0002L
#define MLS_VSCROLL  0x0004L
#define MLS_HSCROLL  0x0008L
#define MLS_READONLY 0x0010L

/* Import and export formats: in MLFIE_CFTEXT a line break is CR LF outside and one character
 * inside; MLFIE_NOTRANS takes LF alone. Insertion points count a line break as one character;
 * a line's length (MLM_QUERYLINELENGTH) counts its characters without its break. With
 * MLS_WORDWRAP the lines are those shown, a long line cut after the blanks that end a word. */
#define MLFIE_CFTEXT  0
#define MLFIE_NOTRANS 1

typedef LONG IPT;
typedef IPT* PIPT;

#define MLM_SETTEXTLIMIT          0x01b0
#define MLM_QUERYTEXTLIMIT        0x01b1
#define MLM_SETFORMATRECT         0x01b2
#define MLM_SETREADONLY           0x01b8
#define MLM_QUERYREADONLY         0x01b9
#define MLM_QUERYCHANGED          0x01bb
#define MLM_SETCHANGED            0x01bc
#define MLM_QUERYLINECOUNT        0x01be
#define MLM_CHARFROMLINE          0x01bf /* mp1: line (from 0); result: its first insertion point */
#define MLM_LINEFROMCHAR          0x01c0
#define MLM_QUERYLINELENGTH       0x01c1 /* mp1: an insertion point; result: its line's length */
#define MLM_QUERYTEXTLENGTH       0x01c2
#define MLM_FORMAT                0x01c3
#define MLM_SETIMPORTEXPORT       0x01c4 /* mp1: buffer; mp2: its size in bytes */
#define MLM_IMPORT                0x01c5 /* mp1: PIPT where; mp2: byte count; result: characters imported */
#define MLM_EXPORT                0x01c6 /* mp1: PIPT from (advanced); mp2: PULONG count (decreased); result: bytes */
#define MLM_DELETE                0x01c8 /* mp1: first point; mp2: count */
#define MLM_QUERYFORMATTEXTLENGTH 0x01c9
#define MLM_INSERT                0x01ca /* mp1: text, replacing the selection */
#define MLM_SETSEL                0x01cb /* mp1: anchor; mp2: cursor */
#define MLM_QUERYSEL              0x01cc /* mp1: MLFQS_* */
#define MLM_QUERYSELTEXT          0x01cd
#define MLM_CUT                   0x01d6
#define MLM_COPY                  0x01d7
#define MLM_PASTE                 0x01d8
#define MLM_CLEAR                 0x01d9
#define MLM_RESETUNDO             0x01da

#define MLFQS_MINMAXSEL 0
#define MLFQS_MINSEL    1
#define MLFQS_MAXSEL    2
#define MLFQS_ANCHORSEL 3
#define MLFQS_CURSORSEL 4

#define MLN_OVERFLOW  0x0001
#define MLN_CHANGE    0x0004
#define MLN_SETFOCUS  0x000b
#define MLN_KILLFOCUS 0x000c

/* ---- Spin button ------------------------------------------------------------------------- */

#define SPBS_ALLCHARACTERS 0x00000000L
#define SPBS_NUMERICONLY   0x00000001L
#define SPBS_READONLY      0x00000002L
#define SPBS_MASTER        0x00000010L
#define SPBS_SERVANT       0x00000000L
#define SPBS_JUSTLEFT      0x00000008L
#define SPBS_JUSTRIGHT     0x00000004L
#define SPBS_JUSTCENTER    0x0000000cL
#define SPBS_PADWITHZEROS  0x00000080L

#define SPBM_OVERRIDESETLIMITS 0x0200
#define SPBM_QUERYLIMITS       0x0201 /* mp1: PLONG upper; mp2: PLONG lower */
#define SPBM_SETTEXTLIMIT      0x0202
#define SPBM_SPINUP            0x0203 /* mp1: steps */
#define SPBM_SPINDOWN          0x0204
#define SPBM_QUERYVALUE        0x0205 /* mp1: PLONG (numeric) or buffer; mp2: MPFROM2SHORT(size, SPBQ_*) */
#define SPBM_SETARRAY          0x0206 /* mp1: array of texts; mp2: count */
#define SPBM_SETLIMITS         0x0207 /* mp1: upper; mp2: lower */
#define SPBM_SETCURRENTVALUE   0x0208

/* SPBM_QUERYVALUE: what happens to typed text that is not a value of the button. */
#define SPBQ_UPDATEIFVALID 0 /* shown value stays until the text is valid */
#define SPBQ_ALWAYSUPDATE  1 /* the field shows the value returned: valid text, or the nearest limit */
#define SPBQ_DONOTUPDATE   3

#define SPBN_UPARROW   0x020a
#define SPBN_DOWNARROW 0x020b
#define SPBN_ENDSPIN   0x020c
#define SPBN_CHANGE    0x020d
#define SPBN_SETFOCUS  0x020e
#define SPBN_KILLFOCUS 0x020f

/* ---- Notebook ---------------------------------------------------------------------------- */

#define BKS_BACKPAGESBR    0x00000001L
#define BKS_MAJORTABRIGHT  0x00000040L
#define BKS_STATUSTEXTLEFT 0x00000000L

#define BKM_CALCPAGERECT        0x0353
#define BKM_DELETEPAGE          0x0354 /* mp1: page id; mp2: BKA_SINGLE or BKA_ALL */
#define BKM_INSERTPAGE          0x0355 /* mp1: page id of the neighbour; mp2: MPFROM2SHORT(style, order) */
#define BKM_INVALIDATETABS      0x0356
#define BKM_TURNTOPAGE          0x0357 /* mp1: page id */
#define BKM_QUERYPAGECOUNT      0x0358 /* mp2: BKA_END counts every page */
#define BKM_QUERYPAGEID         0x0359 /* mp1: page id; mp2: MPFROM2SHORT(BKA_FIRST/LAST/NEXT/PREV/TOP, 0) */
#define BKM_QUERYPAGEWINDOWHWND 0x035b
#define BKM_QUERYTABTEXT        0x035d /* mp1: page id; mp2: PBOOKTEXT */
#define BKM_SETDIMENSIONS       0x035e /* mp1: MPFROM2SHORT(cx, cy); mp2: BKA_MAJORTAB/MINORTAB/PAGEBUTTON */
#define BKM_SETPAGEWINDOWHWND   0x0360 /* mp1: page id; mp2: window */
#define BKM_SETSTATUSLINETEXT   0x0361 /* mp1: page id; mp2: text */
#define BKM_SETTABTEXT          0x0363 /* mp1: page id; mp2: text */
#define BKM_SETNOTEBOOKCOLORS   0x0364 /* mp1: colour; mp2: BKA_*COLOR* */
#define BKM_QUERYPAGESTYLE      0x0365
#define BKM_QUERYSTATUSLINETEXT 0x0366 /* mp1: page id; mp2: PBOOKTEXT */
#define BKM_QUERYDIMENSIONS     0x0367 /* mp1: BKA_MAJORTAB/MINORTAB/PAGEBUTTON; result: MRFROM2SHORT(cx, cy) */

/* Insertion order and queries. */
#define BKA_LAST  0x0002
#define BKA_FIRST 0x0004
#define BKA_NEXT  0x0008
#define BKA_PREV  0x0010
#define BKA_TOP   0x0020
#define BKA_END   0x0040
/* Page styles. */
#define BKA_STATUSTEXTON 0x0001
#define BKA_MAJOR        0x0040
#define BKA_MINOR        0x0080
#define BKA_AUTOPAGESIZE 0x0100
/* Deletion. */
#define BKA_SINGLE 0x0001
#define BKA_ALL    0x0002
/* Dimensions. */
#define BKA_MAJORTAB   0x0001
#define BKA_MINORTAB   0x0002
#define BKA_PAGEBUTTON 0x0100
/* Colours: index values name colour indices, the others RGB. */
#define BKA_BACKGROUNDPAGECOLORINDEX  0x0001
#define BKA_BACKGROUNDPAGECOLOR       0x0002
#define BKA_BACKGROUNDMAJORCOLORINDEX 0x0003
#define BKA_BACKGROUNDMAJORCOLOR      0x0004
#define BKA_BACKGROUNDMINORCOLORINDEX 0x0005
#define BKA_BACKGROUNDMINORCOLOR      0x0006

typedef struct _BOOKTEXT {
    PSZ pString;
    ULONG textLen;
} BOOKTEXT, *PBOOKTEXT;

/* WM_CONTROL codes of the notebook; BKN_PAGESELECTED carries a PAGESELECTNOTIFY in mp2. */
#define BKN_PAGESELECTED        130
#define BKN_PAGESELECTEDPENDING 131

typedef struct _PAGESELECTNOTIFY {
    HWND hwndBook;
    ULONG ulPageIdCur;
    ULONG ulPageIdNew;
} PAGESELECTNOTIFY, *PPAGESELECTNOTIFY;

#endif
