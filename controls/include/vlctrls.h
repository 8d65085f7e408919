/* vlctrls.h: the controls library's exports, for the client that loads libvlctrls.so. A client
 * includes this header and the window manager's own (vlpm.h, vlpmctl.h) and nothing else.
 *
 * Each family of controls has a section of its own below: its window classes, exports,
 * messages, notifications and records. Every control runs on the thread that created its
 * window; the library starts no threads and holds no locks of its own, except where a section
 * says so. */
#ifndef VLCTRLS_H
#define VLCTRLS_H

#include "vlpm.h"
#include "vlpmctl.h"

/* ==== Extended list box ("ELBClass", with its panes "ELBClient" and "ELBTitle") ==========
 *
 * A table of text rows in columns under a row of column titles, with both scroll bars, one
 * selected row, optional sorting on insertion and a search by column values. Register the
 * classes once with ExtListBoxRegister, create a window of class "ELBClass" (size it at
 * creation: it lays out its children then and never again), add the columns with
 * ELBM_ADDCOLUMN, then insert rows. Rows and columns are numbered from 1; 0 means none.
 *
 * A row text array is an array of column-count pointers to NUL-terminated strings (for
 * ELBM_INSERTROW and ELBM_SETROW) or to buffers (for ELBM_QUERYROW). The list box keeps copies
 * of every text it is given. ELBAddAllocate makes such an array of buffers and remembers their
 * size, so that ELBM_QUERYROW never writes past them: a text longer than size - 1 bytes is cut
 * there and NUL-terminated. A buffer whose text fills it to size - 1 bytes may therefore hold
 * a cut text; the caller learns the whole length by querying again into buffers twice as
 * large, until the text no longer fills its buffer. Into an array not made by ELBAddAllocate
 * ELBM_QUERYROW copies each whole text, so those buffers must be large enough for it.
 *
 * Text comparison (sorting and ELBM_SEARCHROW): byte by byte, unsigned, after turning A-Z into
 * a-z (no other letter is folded).
 *
 * The owner gets WM_CONTROL, sent: mp1 = MPFROM2SHORT(list box id, code), mp2 = the list box.
 */

/* Messages to the list box window. */
#define ELBM_UPDATEFONTMETRICS 0x1001 /* -, - -> 0: take the font's metrics again */
#define ELBM_ADDCOLUMN         0x1002 /* title, - -> 0 */
#define ELBM_UPDATESCROLLBARS  0x1003 /* -, - -> 0 */
#define ELBM_NOTIFYSELECT      0x1004 /* -, - -> 0: sends ELBN_SELECT */
#define ELBM_NOTIFYENTER       0x1005 /* -, - -> 0: sends ELBN_ENTER */
#define ELBM_DELETEALL         0x1006 /* -, - -> 0 */
#define ELBM_DELETEROW         0x1007 /* row, - -> new row count; 0 if nothing was deleted */
#define ELBM_INSERTROW         0x1008 /* position, row text array -> 0 */
#define ELBM_QUERYROWCOUNT     0x1009 /* -, - -> row count */
#define ELBM_QUERYROW          0x100A /* row, array of buffers -> 0 */
#define ELBM_SEARCHROW         0x100B /* first row to test, PELBSEARCH -> first match; 0: none */
#define ELBM_QUERYSELECTION    0x100C /* -, - -> selected row; 0: none */
#define ELBM_SELECTROW         0x100D /* row, - -> 0; no notification */
#define ELBM_SETROW            0x100E /* row, row text array -> row count; 0 if nothing replaced */

/* ELBM_INSERTROW positions: 1 to the new row count inserts there; anything else appends, and
 * these two append and then keep the rows sorted by their first column. */
#define ELB_SORTASCENDING  (-2L)
#define ELB_SORTDESCENDING (-3L)

/* Notification codes (the high word of WM_CONTROL's mp1). */
#define ELBN_ENTER  1 /* Enter was pressed, or a row double-clicked */
#define ELBN_SELECT 2 /* the user moved the selection with the keyboard or the mouse */

/* Messages of the row pane ("ELBClient"); the list box sends the first three of them. */
#define ELBCM_DRAWGRID       0x1001 /* hps, -: the column separators */
#define ELBCM_PAINT          0x1002 /* hps, -: erase, separators, visible rows */
#define ELBCM_PAINTROWS      0x1003 /* hps, -: the visible rows */
#define ELBCM_DRAWROW        0x1004 /* row, hps: one row's texts, nothing erased */
#define ELBCM_REFRESH        0x1005 /* -, -: repaint the title pane and the row pane now */
#define ELBCM_DRAWSELECTED   0x1006 /* row, hps: one row highlighted */
#define ELBCM_DRAWUNSELECTED 0x1007 /* row, hps: one row plain, erased first */
#define ELBCM_TRACK          0x1008 /* auto-scroll flag, -: follow the pointer */
#define ELBCM_TAKEFOCUS      0x1009 /* -, -: take the input focus */

/* Messages of the title pane ("ELBTitle"). */
#define ELBTM_REFRESH    0x1001 /* -, -: repaint now */
#define ELBTM_PAINT      0x1002 /* hps, -: background and titles */
#define ELBTM_DRAWTITLES 0x1003 /* hps, -: the titles */

/* Ids of the list box's children. */
#define ELB_ID_HORZSCROLL 0x8007
#define ELB_ID_VERTSCROLL 0x8006
#define ELB_ID_TITLE      0x8003
#define ELB_ID_CLIENT     0x8008

/* ELBM_SEARCHROW's record: a row matches when every column whose flag is nonzero holds a text
 * equal to the one given for it. Both arrays have one entry per column. */
typedef struct _ELBSEARCH {
    PSZ* texts;
    PBYTE matchFlags;
} ELBSEARCH, *PELBSEARCH;

/* Registers "ELBClass", "ELBClient" and "ELBTitle"; the result of the last registration. */
VL_API BOOL APIENTRY ExtListBoxRegister(HAB hab);
VL_API MRESULT EXPENTRY ExtListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API MRESULT EXPENTRY ExtListBoxClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API MRESULT EXPENTRY ExtListBoxColTitleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* An array of count pointers, each to a buffer of size bytes of its own, or NULL when any of
 * it cannot be had. Free it with ELBAddDeallocate; any thread may call either. */
VL_API PVOID APIENTRY ELBAddAllocate(LONG count, LONG size);
/* Frees the count buffers of an array from ELBAddAllocate, then the array. */
VL_API void APIENTRY ELBAddDeallocate(PVOID array, LONG count);

/* ==== Percent bar ("PERCENTBAR") =========================================================
 *
 * Progress as a filled bar inside a raised border, the value printed across the bar as "%d%%"
 * (in the background colour over the filled part, in the bar colour over the rest), and a
 * scale strip beside it labelling 0, half the maximum and the maximum. Without a placement bit
 * the strip lies below the bar. A value change redraws the bar at once and never the strip; an
 * unchanged value draws nothing. The strip's background is PP_BACKGROUNDCOLOR where set.
 *
 *   window words  offset  type    meaning                        initial
 *                 0       ULONG   bar colour (a colour index)    SYSCLR_ACTIVETITLE
 *                 4       USHORT  maximum                        100
 *                 6       USHORT  value, 0 to the maximum        0
 */

/* Styles (the low word of the window style). */
#define PBS_LABELSTOP      0x0001L /* strip above the bar, filled left to right */
#define PBS_LABELSBOTTOM   0x0002L /* strip below the bar, filled left to right */
#define PBS_LABELSLEFT     0x0004L /* strip left of the bar, filled bottom to top */
#define PBS_LABELSRIGHT    0x0008L /* strip right of the bar, filled bottom to top */
#define PBS_FULLTEXTHEIGHT 0x0010L /* label height from the whole text box */
#define PBS_NOTEXT         0x0020L /* no value text and no strip: the bar fills the window */
#define PBS_WHITELABELS    0x0040L /* the strip's background is white */

/* Messages to the bar; each returns 0. */
#define PBM_SETVALUE   0x1001 /* value (low 16 bits), -: clamped to the maximum */
#define PBM_SETMAXIMUM 0x1002 /* maximum (low 16 bits), -: a higher value comes down to it */
#define PBM_SETCOLOR   0x1003 /* bar colour index, - */

/* Registers "PERCENTBAR"; the registration's result. */
VL_API BOOL APIENTRY PercentBarRegister(HAB hab);
VL_API MRESULT EXPENTRY PercentBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ==== Text scroll control ("TEXTSCROLLCLASS") ============================================ */

/* A one-line ticker: queued texts scroll in turn from the right edge out at the left, 4 pixels
 * every 50 ms; every five minutes the next recall text is queued again, round-robin, and a
 * context menu (button 2) of the recall texts queues the one chosen. Every text is copied in;
 * the caller keeps its strings. A text that cannot be stored is dropped. Every message
 * returns 0. Closing the control (WM_CLOSE) destroys its parent window. */

#define TSM_ADDTEXT   0x1001 /* mp1: text; queued, and it starts at once when nothing scrolls */
#define TSM_NEXTTEXT  0x1002 /* starts the oldest queued text when nothing scrolls */
#define TSM_CLEAR     0x1003 /* drops the queue, the recall list and the text now scrolling */
#define TSM_ADDRECALL 0x1004 /* mp1: text; appended to the recall list, not queued */

/* Registers "TEXTSCROLLCLASS" for hab; the result of WinRegisterClass. */
VL_API BOOL APIENTRY TextScrollRegister(HAB hab);

/* ==== Bitmaps: reading and the bitmap viewer ("BitmapViewerClass") ======================= *
 *
 * Picture files of the bitmap family (".BMP", ".VGA", ".BGA", ".RLE", ".DIB", ".RL4", ".RL8":
 * 1, 4, 8 or 24 bits, uncompressed, RLE8 or RLE4) and GIF files (".GIF", the first image), the
 * type told by the extension in any case. Names are system paths, translated as the file calls
 * translate them. Pixel data is laid out as bitmaps are: rows from the bottom line up, each
 * ((bits * width + 31) / 32) * 4 bytes, indices packed from the most significant bit, 24-bit
 * pixels blue, green, red. A file that cannot be read shows one warning box (owned by the
 * desktop, no title, at most 259 characters of text) and leaves nothing allocated.
 *
 * The viewer keeps the bitmap it shows and deletes it when a new picture replaces it and when it
 * is destroyed. A load that fails keeps the picture on show, its file name and its answers. */

#define BITMAP_VIEWER_CLASS ((PCSZ) "BitmapViewerClass")

/* Messages to the viewer; both return 0. */
#define BVM_LOADFILE          0x1001 /* file name, flags: load the file and show it stretched */
#define BVM_QUERYBITMAPPARAMS 0x1002 /* PBITMAPINFOHEADER (cbFix set), -: the bitmap on show; 0s if none */

/* BVM_LOADFILE flags, applied in this order once the picture is loaded. */
#define BVF_SIZETOBITMAP 2 /* size the window to the picture */
#define BVF_CENTER       1 /* then centre it in its parent */
#define BVF_SHOW         4 /* then make it visible */

/* Reads a picture file: fills the 64-byte header (cbFix 64, cx, cy, cPlanes 1, cBitCount, all else
 * 0), the first 2^bits colour-table entries for 1, 4 and 8 bits (blue, green, red; each options
 * byte as it was; room for 256 is needed) and the size of the pixel data. Returns the pixel data,
 * the caller's to free with FreeBitmapData, or NULL after a warning box. */
VL_API PBYTE APIENTRY ReadBitmap(PCSZ fileName, PBITMAPINFOHEADER2 header, PRGB2 colorTable, PULONG size);
/* Frees pixel data that ReadBitmap returned; NULL is ignored. */
VL_API void APIENTRY FreeBitmapData(PBYTE pixels);
/* A bitmap of the 64-byte header, its colour table (2^bits entries, not read for 24 bits) and
 * the pixel data, the caller's to delete; 0 on failure, without a warning box. */
VL_API HBITMAP APIENTRY CreateBitmap(HAB hab, PBITMAPINFOHEADER2 header, PRGB2 colorTable, PBYTE pixels);
/* Registers "BitmapViewerClass"; the registration's result. */
VL_API BOOL APIENTRY BitmapViewRegister(HAB hab);

/* ==== Video bitmap pane ("QCBITMAPCLASS") ================================================
 *
 * One bitmap at a time (a camera picture from QCCreateBitmap, or any other), drawn at its own
 * size centred in the pane or stretched over it; or instead of it the notice "Remote declined
 * video." or "See floating video window." (the second wins when both are set). The pane owns
 * the bitmap it holds and deletes it when QCBM_SETBITMAP replaces it with another, at
 * QCBM_CLEAR and when it is destroyed; given the handle it already holds, it keeps it. It sends
 * nothing to its owner. WM_CLOSE to the pane destroys its parent, the frame it sits in. */

/* Messages to the pane; each returns 0 and all but QCBM_SIZEPARENT repaint the pane. */
#define QCBM_SETBITMAP        0x1001 /* bitmap, -: the one held before is deleted */
#define QCBM_SETSTRETCH       0x1002 /* flag (low byte), -: non-zero stretches the picture */
#define QCBM_SIZEPARENT       0x1003 /* -, -: sizes the parent to a centred picture */
#define QCBM_SETBITMAPKEEPOLD 0x1004 /* bitmap, -: the one held before is left to the caller */
#define QCBM_SETDECLINED      0x1006 /* flag (low byte), -: "Remote declined video." */
#define QCBM_SETFLOATING      0x1007 /* flag (low byte), -: "See floating video window." */
#define QCBM_CLEAR            0x1008 /* -, -: deletes the bitmap held, ends the declined notice */

/* Registers "QCBITMAPCLASS"; the registration's result. */
VL_API BOOL APIENTRY QCBitmapRegister(HAB hab);

/* ==== Button and static controls ("CBBUTTONCLASS", "CEStaticClass") ======================
 *
 * The button is a self-drawn push button. It posts WM_COMMAND to its owner, mp1 its window id
 * and mp2 0x00010000 when the mouse caused it or 0 for a key (Space, Enter, Newline): once at a
 * release over itself, or in momentary mode twice, at the press and at the release. The static
 * is the system's WC_STATIC with one addition. A click of button 2 on either sends the owner
 * WM_CONTEXTMENU, mp1 the point in the owner's coordinates (x low word, y high), mp2 0x00010000. */

/* Messages to the button; both return 0. */
#define CBM_RESET        0x1001 /* -, -: ends a press or key hold without a command */
#define CBM_SETMOMENTARY 0x1002 /* mode, -: non-zero for momentary mode */

/* Registers "CBBUTTONCLASS"; the registration's result. */
VL_API BOOL APIENTRY CBButtonRegister(HAB hab);
/* Registers "CEStaticClass" over the WC_STATIC procedure; the registration's result. */
VL_API BOOL APIENTRY CEStaticRegister(HAB hab);
VL_API MRESULT EXPENTRY CEStaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ==== Menu, MLE, notebook and spin button helpers ======================================== */

/* Short fixed sequences of the standard controls' messages, run on the caller's thread (which
 * must own the windows addressed); none keeps state. Menu item ids are 16 bits. */

/* An empty popup menu (WC_MENU, window id id) with parent and owner hwnd, not visible; 0 on failure. */
VL_API HWND APIENTRY CtlMenuCreatePopup(HWND hwnd, ULONG id);
/* Appends a text item or a separator; the item's position, or MIT_ERROR. */
VL_API SHORT APIENTRY CtlMenuInsertItem(HWND hwndMenu, USHORT id, PCSZ text);
VL_API SHORT APIENTRY CtlMenuInsertSeparator(HWND hwndMenu);
/* Appends a submenu item with the text; the new submenu window, or 0 (and no item) on failure. */
VL_API HWND APIENTRY CtlMenuInsertSubmenu(HWND hwndMenu, USHORT id, PCSZ text);
/* Makes the submenu of item id (searched in submenus too) a conditional cascade whose default
 * is defaultId; FALSE when there is no such item or it has no submenu. */
VL_API BOOL APIENTRY CtlMenuCascadeSubmenu(HWND hwndMenu, USHORT id, USHORT defaultId);
/* Set or clear one attribute of item id (searched in submenus too), keeping the others;
 * FALSE when there is no such item. enable 0 disables, anything else enables. */
VL_API BOOL APIENTRY CtlMenuCheckItem(HWND hwndMenu, USHORT id);
VL_API BOOL APIENTRY CtlMenuUncheckItem(HWND hwndMenu, USHORT id);
VL_API BOOL APIENTRY CtlMenuEnableItem(HWND hwndMenu, USHORT id, LONG enable);
/* TRUE when item id (searched in submenus too) is checked, else FALSE. */
VL_API BYTE APIENTRY CtlMenuQueryItemChecked(HWND hwndMenu, USHORT id);

/* Selects the whole text of the MLE item id of hwndDlg; the result of MLM_SETSEL. */
VL_API BOOL APIENTRY CtlMLESelectAll(HWND hwndDlg, USHORT id);
/* Puts text (line breaks CR LF or LF) in front of what the MLE holds. */
VL_API void APIENTRY CtlMLEImportText(HWND hwndDlg, USHORT id, PCSZ text);
/* The MLE's whole text as a new string, its line breaks as CR LF ("" when empty); NULL when
 * there is no such item or no memory. The caller frees it with CtlMLEFreeText. */
VL_API PSZ APIENTRY CtlMLEExportText(HWND hwndDlg, USHORT id);
/* Frees a string from CtlMLEExportText; NULL is ignored. */
VL_API void APIENTRY CtlMLEFreeText(PSZ text);

/* The value of the spin button item id, typed text replaced by the nearest valid value first. */
VL_API LONG APIENTRY CtlSBGetValue(HWND hwndDlg, ULONG id);

/* One notebook page as NBSetupPage sets it up: the caller fills in the procedure, texts,
 * template id and tab kind; NBSetupPage fills in pageDialog and pageId. */
typedef struct _NBPAGEINFO {
    PFNWP pageProc;   /* dialog procedure of the page's dialog */
    PSZ statusText;   /* status line text */
    PSZ tabText;      /* tab text */
    ULONG templateId; /* the page dialog's registered template */
    HWND pageDialog;  /* the loaded page dialog */
    ULONG pageId;     /* the notebook's id of the page */
    ULONG reserved1;  /* not used by these functions */
    ULONG reserved2;
    USHORT tabKind; /* BKA_MAJOR for a major tab; anything else counts as a minor tab */
} NBPAGEINFO, *PNBPAGEINFO;

typedef struct _NBINFO {
    PNBPAGEINFO pages; /* pageCount pages, in order */
    LONG pageCount;
    ULONG notebookId; /* dialog item id of the notebook */
} NBINFO, *PNBINFO;

/* Inserts page index of info at the end of the notebook (tab kind, automatic page size,
 * status text on), sets its tab and status texts and the page colour, and loads its dialog
 * (parent and owner hwndDlg) as the page's window. TRUE when the status text was set; FALSE
 * when index is no page of info or the notebook refused the page. */
VL_API BOOL APIENTRY NBSetupPage(PNBINFO info, HWND hwndDlg, USHORT index);
/* Sizes major and minor tabs to their largest tab texts (in hwndDlg's font) plus 10 by 6;
 * 1, or 0 when info is NULL or hwndDlg has no presentation space. */
VL_API LONG APIENTRY NBSetTabDimensions(PNBINFO info, HWND hwndDlg);

#endif
