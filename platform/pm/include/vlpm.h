/* vlpm.h: the window manager exports: anchor blocks and message queues, window classes and
 * windows, messages, timers, focus, capture and input, invalidation and painting, dialogs and
 * frames from registered templates, the switch list and presentation parameters. Drawing on a
 * presentation space is in the drawing header; the standard controls add their own messages. */
#ifndef VLPM_H
#define VLPM_H

#include "vlgpi.h"
#include "vlos2types.h"

/* ---- Handles and special windows ------------------------------------------------------- */

#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT  ((HWND)2)
#define HWND_TOP     ((HWND)3)
#define HWND_BOTTOM  ((HWND)4)

typedef HAB* PHAB;
typedef LHANDLE HRGN;
typedef ULONG ERRORID;

/* ---- Errors (WinGetLastError: severity in the high word, the code in the low word) ------ */

#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR   0x0008

#define PMERR_OK                     0x0000
#define PMERR_INVALID_HWND           0x1001
#define PMERR_INVALID_HMQ            0x1002
#define PMERR_PARAMETER_OUT_OF_RANGE 0x1003
#define PMERR_QUEUE_FULL             0x1004
#define PMERR_NO_MSG_QUEUE           0x1005
#define PMERR_NOT_OWNER_THREAD       0x1006
#define PMERR_INVALID_CLASS          0x1007
#define PMERR_RESOURCE_NOT_FOUND     0x1008
#define PMERR_INVALID_PARAMETER      0x1009
#define PMERR_WINDOW_REFUSED         0x100a
#define PMERR_INVALID_HAB            0x100b
#define PMERR_QUEUE_EXISTS           0x100c

/* ---- Messages ---------------------------------------------------------------------------- */

#define WM_NULL              0x0000
#define WM_CREATE            0x0001
#define WM_DESTROY           0x0002
#define WM_ENABLE            0x0004
#define WM_SHOW              0x0005
#define WM_MOVE              0x0006
#define WM_SIZE              0x0007
#define WM_SETWINDOWPARAMS   0x000a
#define WM_QUERYWINDOWPARAMS 0x000b
#define WM_HITTEST           0x000c
#define WM_ACTIVATE          0x000d
#define WM_SETFOCUS          0x000f
#define WM_COMMAND           0x0020
#define WM_SYSCOMMAND        0x0021 /* mp1: SC_*; mp2: CMDSRC_* */
#define WM_PAINT             0x0023
#define WM_TIMER             0x0024
#define WM_CLOSE             0x0029
#define WM_QUIT              0x002a
#define WM_PRESPARAMCHANGED  0x002f
#define WM_CONTROL           0x0030
#define WM_VSCROLL           0x0031
#define WM_HSCROLL           0x0032
#define WM_INITMENU          0x0033
#define WM_MENUSELECT        0x0034
#define WM_MENUEND           0x0035
#define WM_INITDLG           0x003b
#define WM_FORMATFRAME       0x0041
#define WM_UPDATEFRAME       0x0042
#define WM_FOCUSCHANGE       0x0043
#define WM_SETICON           0x0047
#define WM_QUERYICON         0x0048
#define WM_MOUSEMOVE         0x0070
#define WM_BUTTON1DOWN       0x0071
#define WM_BUTTON1UP         0x0072
#define WM_BUTTON1DBLCLK     0x0073
#define WM_BUTTON2DOWN       0x0074
#define WM_BUTTON2UP         0x0075
#define WM_BUTTON2DBLCLK     0x0076
#define WM_BUTTON3DOWN       0x0077
#define WM_BUTTON3UP         0x0078
#define WM_BUTTON3DBLCLK     0x0079
#define WM_CHAR              0x007a
#define WM_CONTEXTMENU       0x0404
#define WM_BUTTON1CLICK      0x0413
#define WM_BUTTON2CLICK      0x0416
#define WM_BUTTON3CLICK      0x0419
#define WM_USER              0x1000

/* Where a WM_COMMAND came from: the low word of its mp2. */
#define CMDSRC_PUSHBUTTON  1
#define CMDSRC_MENU        2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER       0

/* WM_HITTEST results. */
#define HT_NORMAL      0L
#define HT_TRANSPARENT (-1L)
#define HT_DISCARD     (-2L)
#define HT_ERROR       (-3L)

/* Dialog results of the standard buttons. */
#define DID_OK     1
#define DID_CANCEL 2
#define DID_ERROR  0xffff

/* ---- Message queues ---------------------------------------------------------------------- */

typedef struct _QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

#define PM_REMOVE   0x0001
#define PM_NOREMOVE 0x0000

VL_API HAB APIENTRY WinInitialize(ULONG flOptions);
VL_API BOOL APIENTRY WinTerminate(HAB hab);
VL_API HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
VL_API BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
VL_API BOOL APIENTRY WinGetMsg(
    HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
VL_API BOOL APIENTRY WinPeekMsg(
    HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
VL_API MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);
VL_API BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API BOOL APIENTRY WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API BOOL APIENTRY WinInSendMsg(HAB hab);
VL_API HAB APIENTRY WinQueryAnchorBlock(HWND hwnd);
VL_API ERRORID APIENTRY WinGetLastError(HAB hab);

/* ---- Window classes ---------------------------------------------------------------------- */

#define CS_MOVENOTIFY   0x00000001L
#define CS_SIZEREDRAW   0x00000004L
#define CS_HITTEST      0x00000008L
#define CS_PUBLIC       0x00000010L
#define CS_FRAME        0x00000020L
#define CS_CLIPCHILDREN 0x20000000L
#define CS_CLIPSIBLINGS 0x10000000L
#define CS_PARENTCLIP   0x08000000L
#define CS_SAVEBITS     0x04000000L
#define CS_SYNCPAINT    0x02000000L

typedef struct _CLASSINFO {
    ULONG flClassStyle;
    PFNWP pfnWindowProc;
    ULONG cbWindowData;
} CLASSINFO, *PCLASSINFO;

/* The standard classes. Each is registered by the window manager itself (frame, title bar)
 * or by the standard controls when an anchor block is first made. */
#define WC_FRAME      ((PCSZ) "#1")
#define WC_COMBOBOX   ((PCSZ) "#2")
#define WC_BUTTON     ((PCSZ) "#3")
#define WC_MENU       ((PCSZ) "#4")
#define WC_STATIC     ((PCSZ) "#5")
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define WC_LISTBOX    ((PCSZ) "#7")
#define WC_SCROLLBAR  ((PCSZ) "#8")
#define WC_TITLEBAR   ((PCSZ) "#9")
#define WC_MLE        ((PCSZ) "#10")
#define WC_SPINBUTTON ((PCSZ) "#32")
#define WC_NOTEBOOK   ((PCSZ) "#40")

VL_API BOOL APIENTRY WinRegisterClass(
    HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
VL_API BOOL APIENTRY WinQueryClassInfo(HAB hab, PCSZ pszClassName, PCLASSINFO pClassInfo);
VL_API MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API PFNWP APIENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp);

/* ---- Windows ----------------------------------------------------------------------------- */

#define WS_VISIBLE      0x80000000L
#define WS_DISABLED     0x40000000L
#define WS_CLIPCHILDREN 0x20000000L
#define WS_CLIPSIBLINGS 0x10000000L
#define WS_PARENTCLIP   0x08000000L
#define WS_SAVEBITS     0x04000000L
#define WS_SYNCPAINT    0x02000000L
#define WS_MINIMIZED    0x01000000L
#define WS_MAXIMIZED    0x00800000L
#define WS_GROUP        0x00010000L
#define WS_TABSTOP      0x00020000L
#define WS_MULTISELECT  0x00040000L

typedef struct _CREATESTRUCT {
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PCSZ pszText;
    PCSZ pszClass;
    HWND hwndParent;
} CREATESTRUCT, *PCREATESTRUCT;

/* Window parameters of WM_SETWINDOWPARAMS and WM_QUERYWINDOWPARAMS. */
#define WPM_TEXT         0x0001
#define WPM_CTLDATA      0x0002
#define WPM_PRESPARAMS   0x0004
#define WPM_CCHTEXT      0x0008
#define WPM_CBCTLDATA    0x0010
#define WPM_CBPRESPARAMS 0x0020

typedef struct _WNDPARAMS {
    ULONG fsStatus;
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
} WNDPARAMS, *PWNDPARAMS;

/* Window positions. */
#define SWP_SIZE       0x0001
#define SWP_MOVE       0x0002
#define SWP_ZORDER     0x0004
#define SWP_SHOW       0x0008
#define SWP_HIDE       0x0010
#define SWP_NOREDRAW   0x0020
#define SWP_NOADJUST   0x0040
#define SWP_ACTIVATE   0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE   0x0400
#define SWP_MAXIMIZE   0x0800
#define SWP_RESTORE    0x1000

typedef struct _SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP, *PSWP;

/* WinQueryWindow relations. */
#define QW_NEXT       0
#define QW_PREV       1
#define QW_TOP        2
#define QW_BOTTOM     3
#define QW_OWNER      4
#define QW_PARENT     5
#define QW_NEXTTOP    6
#define QW_PREVTOP    7
#define QW_FRAMEOWNER 8

/* Reserved window words (negative offsets); class words start at 0. */
#define QWS_USER  0
#define QWS_ID    (-1)
#define QWL_USER  0
#define QWL_STYLE (-2)
#define QWP_PFNWP (-3)
#define QWL_HMQ   (-4)

VL_API HWND APIENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
    LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
    PVOID pPresParams);
VL_API BOOL APIENTRY WinDestroyWindow(HWND hwnd);
VL_API BOOL APIENTRY WinIsWindow(HAB hab, HWND hwnd);
VL_API HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd);
/* Makes hwnd, a child window, the topmost child of hwndNewParent, at the same coordinates now
 * taken in the new parent; with fRedraw the area it leaves and the window itself are painted
 * again. Frames stay frames: moving one, or moving a window under itself, fails. */
VL_API BOOL APIENTRY WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
VL_API HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id);
VL_API HWND APIENTRY WinQueryDesktopWindow(HAB hab, HDC hdc);
VL_API HWND APIENTRY WinQueryObjectWindow(HWND hwndDesktop);

VL_API BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
VL_API PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index);
VL_API BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
VL_API ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index);
VL_API BOOL APIENTRY WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
VL_API USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index);
VL_API BOOL APIENTRY WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);

VL_API BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
VL_API BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp);
VL_API BOOL APIENTRY WinSetWindowPos(
    HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
VL_API BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow);
VL_API BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable);
VL_API BOOL APIENTRY WinIsWindowEnabled(HWND hwnd);
VL_API BOOL APIENTRY WinIsWindowVisible(HWND hwnd);
VL_API BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);

VL_API BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText);
VL_API LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
VL_API LONG APIENTRY WinQueryWindowTextLength(HWND hwnd);

VL_API BOOL APIENTRY WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);

/* System values. */
#define SV_SWAPBUTTON   0
#define SV_DBLCLKTIME   1
#define SV_CXDBLCLK     2
#define SV_CYDBLCLK     3
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
#define SV_CXSCREEN     20
#define SV_CYSCREEN     21
#define SV_CXVSCROLL    22
#define SV_CYHSCROLL    23
#define SV_CXBORDER     26
#define SV_CYBORDER     27
#define SV_CXDLGFRAME   28
#define SV_CYDLGFRAME   29
#define SV_CYTITLEBAR   30
#define SV_CYMENU       35
#define SV_CXICON       38
#define SV_CYICON       39
#define SV_CXPOINTER    40
#define SV_CYPOINTER    41

VL_API LONG APIENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

/* ---- Timers ------------------------------------------------------------------------------ */

#define TID_USERMAX 0x7fff

VL_API ULONG APIENTRY WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
VL_API BOOL APIENTRY WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
VL_API ULONG APIENTRY WinGetCurrentTime(HAB hab);

/* ---- Focus, capture and input ------------------------------------------------------------ */

/* WM_CHAR flags (low word of mp1). */
#define KC_NONE       0x0000
#define KC_CHAR       0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE   0x0004
#define KC_SHIFT      0x0008
#define KC_CTRL       0x0010
#define KC_ALT        0x0020
#define KC_KEYUP      0x0040
#define KC_PREVDOWN   0x0080
#define KC_LONEKEY    0x0100

/* Virtual keys (high word of mp2 of WM_CHAR). */
#define VK_BUTTON1   0x01
#define VK_BUTTON2   0x02
#define VK_BUTTON3   0x03
#define VK_BREAK     0x04
#define VK_BACKSPACE 0x05
#define VK_TAB       0x06
#define VK_BACKTAB   0x07
#define VK_NEWLINE   0x08
#define VK_SHIFT     0x09
#define VK_CTRL      0x0a
#define VK_ALT       0x0b
#define VK_ALTGRAF   0x0c
#define VK_PAUSE     0x0d
#define VK_CAPSLOCK  0x0e
#define VK_ESC       0x0f
#define VK_SPACE     0x10
#define VK_PAGEUP    0x11
#define VK_PAGEDOWN  0x12
#define VK_END       0x13
#define VK_HOME      0x14
#define VK_LEFT      0x15
#define VK_UP        0x16
#define VK_RIGHT     0x17
#define VK_DOWN      0x18
#define VK_PRINTSCRN 0x19
#define VK_INSERT    0x1a
#define VK_DELETE    0x1b
#define VK_SCRLLOCK  0x1c
#define VK_NUMLOCK   0x1d
#define VK_ENTER     0x1e
#define VK_SYSRQ     0x1f
#define VK_F1        0x20
#define VK_F4        0x23
#define VK_F10       0x29
#define VK_F12       0x2b

/* WinFocusChange flags. */
#define FC_NOSETFOCUS  0x0001
#define FC_NOLOSEFOCUS 0x0002

VL_API BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
VL_API BOOL APIENTRY WinFocusChange(HWND hwndDesktop, HWND hwndSetFocus, ULONG flFocusChange);
VL_API HWND APIENTRY WinQueryFocus(HWND hwndDesktop);
VL_API BOOL APIENTRY WinSetCapture(HWND hwndDesktop, HWND hwnd);
VL_API HWND APIENTRY WinQueryCapture(HWND hwndDesktop);
VL_API BOOL APIENTRY WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);

/* ---- Invalidation and painting ----------------------------------------------------------- */

#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATERGN  0x0002

VL_API BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
VL_API BOOL APIENTRY WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
VL_API BOOL APIENTRY WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
VL_API HPS APIENTRY WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
VL_API BOOL APIENTRY WinEndPaint(HPS hps);
VL_API HPS APIENTRY WinGetPS(HWND hwnd);
VL_API BOOL APIENTRY WinReleasePS(HPS hps);
VL_API LONG APIENTRY WinScrollWindow(HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip,
    HRGN hrgnUpdate, PRECTL prclUpdate, ULONG fs);

/* ---- Presentation parameters ------------------------------------------------------------- */

#define PP_FOREGROUNDCOLOR      1L
#define PP_FOREGROUNDCOLORINDEX 2L
#define PP_BACKGROUNDCOLOR      3L
#define PP_BACKGROUNDCOLORINDEX 4L
#define PP_FONTNAMESIZE         15L

#define QPF_NOINHERIT     0x0001
#define QPF_ID1COLORINDEX 0x0002
#define QPF_ID2COLORINDEX 0x0004
#define QPF_PURERGBCOLOR  0x0008

/* A block of presentation parameters, as WinCreateWindow takes it: cb bytes of PARAM records,
 * each an id, a byte count and that many bytes. */
typedef struct _PARAM {
    ULONG id;
    ULONG cb;
    BYTE ab[1];
} PARAM, *PPARAM;
typedef struct _PRESPARAMS {
    ULONG cb;
    PARAM aparam[1];
} PRESPARAMS, *PPRESPARAMS;

VL_API BOOL APIENTRY WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
VL_API ULONG APIENTRY WinQueryPresParam(
    HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs);

/* ---- Frames ------------------------------------------------------------------------------ */

/* Frame styles (low word of a WC_FRAME window's style). */
#define FS_ICON            0x00000001L
#define FS_ACCELTABLE      0x00000002L
#define FS_SHELLPOSITION   0x00000004L
#define FS_TASKLIST        0x00000008L
#define FS_NOBYTEALIGN     0x00000010L
#define FS_NOMOVEWITHOWNER 0x00000020L
#define FS_SYSMODAL        0x00000040L
#define FS_DLGBORDER       0x00000080L
#define FS_BORDER          0x00000100L
#define FS_SCREENALIGN     0x00000200L
#define FS_MOUSEALIGN      0x00000400L
#define FS_SIZEBORDER      0x00000800L

/* Frame creation flags: which frame controls a frame has. */
#define FCF_TITLEBAR      0x00000001L
#define FCF_SYSMENU       0x00000002L
#define FCF_MENU          0x00000004L
#define FCF_SIZEBORDER    0x00000008L
#define FCF_MINBUTTON     0x00000010L
#define FCF_MAXBUTTON     0x00000020L
#define FCF_MINMAX        0x00000030L
#define FCF_VERTSCROLL    0x00000040L
#define FCF_HORZSCROLL    0x00000080L
#define FCF_DLGBORDER     0x00000100L
#define FCF_BORDER        0x00000200L
#define FCF_SHELLPOSITION 0x00000400L
#define FCF_TASKLIST      0x00000800L
#define FCF_ICON          0x00004000L

/* Ids of the frame controls. */
#define FID_SYSMENU    0x8002
#define FID_TITLEBAR   0x8003
#define FID_MINMAX     0x8004
#define FID_MENU       0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT     0x8008

/* System commands, WM_SYSCOMMAND's mp1: what the system menu and the frame's buttons ask. */
#define SC_MOVE     0x8001
#define SC_MINIMIZE 0x8002
#define SC_CLOSE    0x8004
#define SC_RESTORE  0x8008

/* Control data of a WC_FRAME window. */
typedef struct _FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
} FRAMECDATA, *PFRAMECDATA;

/* ---- Menus and dialogs from templates ---------------------------------------------------- */

/* Menu item styles and attributes, as menu templates and the menu control use them. */
#define MIS_TEXT            0x0001
#define MIS_BITMAP          0x0002
#define MIS_SEPARATOR       0x0004
#define MIS_OWNERDRAW       0x0008
#define MIS_SUBMENU         0x0010
#define MIS_MULTMENU        0x0020
#define MIS_SYSCOMMAND      0x0040
#define MIS_HELP            0x0080
#define MIS_STATIC          0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK           0x0400
#define MIS_BREAKSEPARATOR  0x0800
#define MIA_NODISMISS       0x0020
#define MIA_FRAMED          0x1000
#define MIA_CHECKED         0x2000
#define MIA_DISABLED        0x4000
#define MIA_HILITED         0x8000

#define MS_ACTIONBAR          0x00000001L
#define MS_TITLEBUTTON        0x00000002L
#define MS_VERTICALFLIP       0x00000004L
#define MS_CONDITIONALCASCADE 0x00000040L

/* One item of a menu template; a submenu item points at its own items. */
typedef struct MenuItemTemplate {
    PCSZ text;
    USHORT id;
    USHORT style;
    USHORT attribute;
    const struct MenuItemTemplate* submenu;
    ULONG submenuCount;
} MenuItemTemplate;

/* A menu template, registered under its id and loaded with WinLoadMenu. The menu window gets
 * the template as its control data. */
typedef struct MenuTemplate {
    ULONG id;
    const MenuItemTemplate* items;
    ULONG itemCount;
} MenuTemplate;

/* An RGB colour in a dialog template: 0 means "not set", anything made with DLG_RGB is set. */
#define DLG_RGB(r, g, b) (0x01000000UL | ((ULONG)(r) << 16) | ((ULONG)(g) << 8) | (ULONG)(b))

/* One item of a dialog template: a child window of the dialog, placed in dialog units
 * relative to the dialog's bottom-left corner. Items are created in order; the first lies on
 * top. */
typedef struct DialogItemTemplate {
    PCSZ className;
    PCSZ text;
    USHORT id;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;
    PCSZ font;        /* PP_FONTNAMESIZE such as "8.Helv", or null to inherit */
    ULONG foreground; /* DLG_RGB(...) or 0 */
    ULONG background; /* DLG_RGB(...) or 0 */
    PVOID controlData;
} DialogItemTemplate;

/* A dialog template, registered under its id and loaded with WinLoadDlg or WinDlgBox. The
 * dialog is a frame (style: WS_* and FS_* bits; frame flags: FCF_*) whose units come from
 * the metrics of its font. */
typedef struct DialogTemplate {
    ULONG id;
    PCSZ title;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;
    ULONG frameFlags;
    PCSZ font;
    const DialogItemTemplate* items;
    ULONG itemCount;
} DialogTemplate;

/* Registers a template under its id, for the life of the process; a later registration of the
 * same id replaces it. The template must stay valid (resource tables are static). */
VL_API BOOL APIENTRY ResRegisterDialog(const DialogTemplate* dialog);
VL_API BOOL APIENTRY ResRegisterMenu(const MenuTemplate* menu);

/* A pointer (icon) resource: cx by cy pixels, 0x00RRGGBB, bottom row first. */
typedef struct PointerTemplate {
    ULONG id;
    LONG cx;
    LONG cy;
    const ULONG* pixels;
} PointerTemplate;
VL_API BOOL APIENTRY ResRegisterPointer(const PointerTemplate* pointer);

VL_API HWND APIENTRY WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
/* The pointer registered under idres, as a handle a frame takes with WM_SETICON; 0 when none
 * is registered. Loading the same resource again gives the same handle. */
VL_API HPOINTER APIENTRY WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
VL_API BOOL APIENTRY WinDestroyPointer(HPOINTER hptr);
/* Draws a pointer with its bottom-left corner at (x, y), at its own size or, with DP_MINI, at
 * half of it; the space is left in RGB mode. */
#define DP_NORMAL 0x0000
#define DP_MINI   0x0004
VL_API BOOL APIENTRY WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG fs);
VL_API HWND APIENTRY WinLoadDlg(
    HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
VL_API ULONG APIENTRY WinDlgBox(
    HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
VL_API ULONG APIENTRY WinProcessDlg(HWND hwndDlg);
VL_API BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult);
VL_API MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
VL_API BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
VL_API ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
VL_API BOOL APIENTRY WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);

/* ---- Switch list ------------------------------------------------------------------------- */

#define MAXNAMEL 60

#define SWL_INVISIBLE   0x01
#define SWL_GRAYED      0x02
#define SWL_VISIBLE     0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE    0x02

typedef struct _SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    LHANDLE hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
} SWCNTRL, *PSWCNTRL;

/* Entries of this process. While one exists, SIGTERM, SIGINT and SIGHUP post WM_CLOSE to the
 * window of the first; a second such signal ends the process at once. */
VL_API HSWITCH APIENTRY WinCreateSwitchEntry(HAB hab, PSWCNTRL pswctl);
VL_API ULONG APIENTRY WinChangeSwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl);
VL_API ULONG APIENTRY WinRemoveSwitchEntry(HSWITCH hswitch);
VL_API ULONG APIENTRY WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl);

/* ---- Standard list box messages the test driver reads items with ------------------------- */

#define LM_QUERYITEMCOUNT      0x0160
#define LM_INSERTITEM          0x0161
#define LM_SETTOPINDEX         0x0162
#define LM_DELETEITEM          0x0163
#define LM_SELECTITEM          0x0164
#define LM_QUERYSELECTION      0x0165
#define LM_SETITEMTEXT         0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT       0x0168

#endif
