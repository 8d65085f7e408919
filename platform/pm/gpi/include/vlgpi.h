/* vlgpi.h: the drawing exports of the window manager library: presentation spaces, memory
 * device contexts, colours, lines, boxes, text, fonts, bitmaps and blits, and the Win* drawing
 * and rectangle helpers that need only a presentation space or a rectangle. Coordinates are
 * pixels with the origin at the bottom left; rectangles (RECTL) are inclusive-exclusive unless
 * a function says otherwise. Windows, queues and painting are in the window manager's own header. */
#ifndef VLGPI_H
#define VLGPI_H

#include "vlos2types.h"

/* Results. */
#define GPI_ERROR    0L
#define GPI_OK       1L
#define GPI_ALTERROR (-1L)
#define DEV_ERROR    0L
#define DEV_OK       1L
#define HBM_ERROR    ((HBITMAP)-1)
#define CLR_ERROR    (-255L)

/* Colours. Non-negative values are indices into the logical colour table (RGB values
 * 0x00RRGGBB in RGB mode); negative values are the special and system colours below in
 * either mode. */
#define CLR_FALSE      (-5L)
#define CLR_TRUE       (-4L)
#define CLR_DEFAULT    (-3L)
#define CLR_WHITE      (-2L)
#define CLR_BLACK      (-1L)
#define CLR_BACKGROUND 0L
#define CLR_BLUE       1L
#define CLR_RED        2L
#define CLR_PINK       3L
#define CLR_GREEN      4L
#define CLR_CYAN       5L
#define CLR_YELLOW     6L
#define CLR_NEUTRAL    7L
#define CLR_DARKGRAY   8L
#define CLR_DARKBLUE   9L
#define CLR_DARKRED    10L
#define CLR_DARKPINK   11L
#define CLR_DARKGREEN  12L
#define CLR_DARKCYAN   13L
#define CLR_BROWN      14L
#define CLR_PALEGRAY   15L

#define SYSCLR_HELPHILITE            (-10L)
#define SYSCLR_HELPTEXT              (-11L)
#define SYSCLR_HELPBACKGROUND        (-12L)
#define SYSCLR_APPWORKSPACE          (-13L)
#define SYSCLR_INACTIVEBORDER        (-14L)
#define SYSCLR_ACTIVEBORDER          (-15L)
#define SYSCLR_TITLETEXT             (-16L)
#define SYSCLR_WINDOWTEXT            (-17L)
#define SYSCLR_MENUTEXT              (-18L)
#define SYSCLR_WINDOWFRAME           (-19L)
#define SYSCLR_WINDOW                (-20L)
#define SYSCLR_MENU                  (-21L)
#define SYSCLR_INACTIVETITLE         (-22L)
#define SYSCLR_ACTIVETITLE           (-23L)
#define SYSCLR_BACKGROUND            (-24L)
#define SYSCLR_SCROLLBAR             (-25L)
#define SYSCLR_WINDOWSTATICTEXT      (-26L)
#define SYSCLR_OUTPUTTEXT            (-27L)
#define SYSCLR_ACTIVETITLETEXT       (-28L)
#define SYSCLR_INACTIVETITLETEXT     (-29L)
#define SYSCLR_ACTIVETITLETEXTBGND   (-30L)
#define SYSCLR_INACTIVETITLETEXTBGND (-31L)
#define SYSCLR_HILITEBACKGROUND      (-32L)
#define SYSCLR_HILITEFOREGROUND      (-33L)
#define SYSCLR_DIALOGBACKGROUND      (-34L)
#define SYSCLR_ICONTEXT              (-35L)
#define SYSCLR_SHADOW                (-36L)
#define SYSCLR_TITLEBOTTOM           (-37L)
#define SYSCLR_BUTTONDEFAULT         (-38L)
#define SYSCLR_BUTTONDARK            (-39L)
#define SYSCLR_BUTTONMIDDLE          (-40L)
#define SYSCLR_BUTTONLIGHT           (-41L)
#define SYSCLR_FIELDBACKGROUND       (-42L)
#define SYSCLR_PAGEBACKGROUND        (-43L)
#define SYSCLR_MENUHILITEBGND        (-44L)
#define SYSCLR_MENUHILITE            (-45L)
#define SYSCLR_MENUDISABLEDTEXT      (-46L)
#define SYSCLR_ENTRYFIELD            (-47L)
#define SYSCLR_SHADOWTEXT            (-48L)
#define SYSCLR_SHADOWHILITEFGND      (-49L)
#define SYSCLR_SHADOWHILITEBGND      (-50L)

/* GpiCreateLogColorTable options and formats. */
#define LCOL_RESET      0x0001L
#define LCOLF_DEFAULT   0L
#define LCOLF_INDRGB    1L
#define LCOLF_CONSECRGB 2L
#define LCOLF_RGB       3L

/* Area patterns: 1 bits of a pattern take the foreground colour, 0 bits the background mix. */
#define PATSYM_DEFAULT  0L
#define PATSYM_NOSHADE  15L
#define PATSYM_SOLID    16L
#define PATSYM_HALFTONE 17L
#define PATSYM_BLANK    64L

/* Background mix of text cells and pattern 0 bits. */
#define BM_DEFAULT    0L
#define BM_OVERPAINT  2L
#define BM_LEAVEALONE 5L

/* Line types. */
#define LINETYPE_DEFAULT   0L
#define LINETYPE_DOT       1L
#define LINETYPE_SOLID     7L
#define LINETYPE_INVISIBLE 8L
#define LINETYPE_ALTERNATE 9L

/* GpiBox. */
#define DRO_FILL        1L
#define DRO_OUTLINE     2L
#define DRO_OUTLINEFILL 3L

/* GpiCharStringPosAt options. */
#define CHS_OPAQUE   0x0001L
#define CHS_LEAVEPOS 0x0008L
#define CHS_CLIP     0x0010L

/* GpiQueryTextBox points, relative to the start point on the baseline. */
#define TXTBOX_TOPLEFT     0L
#define TXTBOX_BOTTOMLEFT  1L
#define TXTBOX_TOPRIGHT    2L
#define TXTBOX_BOTTOMRIGHT 3L
#define TXTBOX_CONCAT      4L
#define TXTBOX_COUNT       5L

/* WinDrawText. */
#define DT_LEFT        0x00000000L
#define DT_QUERYEXTENT 0x00000002L
#define DT_UNDERSCORE  0x00000010L
#define DT_STRIKEOUT   0x00000020L
#define DT_TEXTATTRS   0x00000040L
#define DT_CENTER      0x00000100L
#define DT_RIGHT       0x00000200L
#define DT_TOP         0x00000000L
#define DT_VCENTER     0x00000400L
#define DT_BOTTOM      0x00000800L
#define DT_HALFTONE    0x00001000L
#define DT_MNEMONIC    0x00002000L
#define DT_WORDBREAK   0x00004000L
#define DT_ERASERECT   0x00008000L

/* WinDrawBorder. */
#define DB_PATCOPY   0x0000L
#define DB_INTERIOR  0x0008L
#define DB_AREAATTRS 0x0010L
#define DB_STANDARD  0x0100L
#define DB_DLGBORDER 0x0200L
#define DB_RAISED    0x0400L
#define DB_DEPRESSED 0x0800L

/* WinDrawBitmap. */
#define DBM_NORMAL     0x0000L
#define DBM_INVERT     0x0001L
#define DBM_HALFTONE   0x0002L
#define DBM_STRETCH    0x0004L
#define DBM_IMAGEATTRS 0x0008L

/* Raster operations of the blits: bit (4p + 2s + d) of the code is the result for pattern
 * bit p, source bit s and target bit d. */
#define ROP_SRCCOPY     0x00CCL
#define ROP_SRCPAINT    0x00EEL
#define ROP_SRCAND      0x0088L
#define ROP_SRCINVERT   0x0066L
#define ROP_SRCERASE    0x0044L
#define ROP_NOTSRCCOPY  0x0033L
#define ROP_NOTSRCERASE 0x0011L
#define ROP_MERGEPAINT  0x00BBL
#define ROP_PATCOPY     0x00F0L
#define ROP_PATINVERT   0x005AL
#define ROP_DSTINVERT   0x0055L
#define ROP_ZERO        0x0000L
#define ROP_ONE         0x00FFL

/* What a shrinking blit does with rows and columns it drops. */
#define BBO_OR     0L
#define BBO_AND    1L
#define BBO_IGNORE 2L

/* Device contexts and presentation spaces. */
#define OD_MEMORY    8L
#define PU_ARBITRARY 0x0004L
#define PU_PELS      0x0008L
#define GPIF_DEFAULT 0L
#define GPIT_NORMAL  0L
#define GPIT_MICRO   0x1000L
#define GPIA_NOASSOC 0L
#define GPIA_ASSOC   0x4000L

/* GpiCreateBitmap. */
#define CBM_INIT 0x0004L

/* Bitmap information. The 12-byte header is the old form; the 2.0 header may be cut short
 * after any field, its length (cbFix) saying how much is present, 64 bytes when whole. A
 * colour table follows the header at offset cbFix: RGB triples after the old header, RGB2
 * quadruples after the 2.0 one. Rows run bottom-up, each padded to a multiple of 4 bytes. */
typedef struct _RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
} RGB;

typedef struct _RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
} RGB2, *PRGB2;

typedef struct _BITMAPINFOHEADER {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct _BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
} BITMAPINFOHEADER2, *PBITMAPINFOHEADER2;

typedef struct _BITMAPINFO2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
    RGB2 argbColor[1];
} BITMAPINFO2, *PBITMAPINFO2;

/* Font metrics of a presentation space's font, in pixels. */
#define FACESIZE 32
typedef struct _FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
    SHORT sNominalPointSize;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
} FONTMETRICS, *PFONTMETRICS;

typedef LHANDLE HMF;
typedef PVOID* PDEVOPENDATA;
typedef RECTL* PWRECT;

/* Device contexts: a memory device ("*") holds whatever bitmap its presentation space selects. */
VL_API HDC APIENTRY DevOpenDC(
    HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
VL_API HMF APIENTRY DevCloseDC(HDC hdc);

/* Presentation spaces. */
VL_API HPS APIENTRY GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
VL_API BOOL APIENTRY GpiDestroyPS(HPS hps);
VL_API BOOL APIENTRY GpiErase(HPS hps);

/* Colour. */
VL_API BOOL APIENTRY GpiCreateLogColorTable(
    HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable);
VL_API BOOL APIENTRY GpiSetColor(HPS hps, LONG lColor);
VL_API LONG APIENTRY GpiQueryColor(HPS hps);
VL_API BOOL APIENTRY GpiSetBackColor(HPS hps, LONG lColor);
VL_API LONG APIENTRY GpiQueryBackColor(HPS hps);
VL_API BOOL APIENTRY GpiSetBackMix(HPS hps, LONG lMixMode);
VL_API LONG APIENTRY GpiQueryColorIndex(HPS hps, ULONG flOptions, LONG lRgbColor);
VL_API LONG APIENTRY GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColorIndex);
VL_API BOOL APIENTRY GpiSetPattern(HPS hps, LONG lPatternSymbol);
VL_API LONG APIENTRY GpiQueryPattern(HPS hps);

/* Lines, boxes and pels. */
VL_API BOOL APIENTRY GpiMove(HPS hps, PPOINTL pptlPoint);
VL_API BOOL APIENTRY GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint);
VL_API BOOL APIENTRY GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint);
VL_API LONG APIENTRY GpiLine(HPS hps, PPOINTL pptlEndPoint);
VL_API LONG APIENTRY GpiPolyLine(HPS hps, LONG lCount, PPOINTL aptlPoints);
VL_API BOOL APIENTRY GpiSetLineType(HPS hps, LONG lLineType);
VL_API LONG APIENTRY GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound);
VL_API LONG APIENTRY GpiSetPel(HPS hps, PPOINTL pptlPoint);
VL_API LONG APIENTRY GpiQueryPel(HPS hps, PPOINTL pptlPoint);

/* Clipping: each call narrows the region that drawing may touch and returns what is left. */
#define RGN_ERROR   0L
#define RGN_NULL    1L
#define RGN_RECT    2L
#define RGN_COMPLEX 3L
VL_API LONG APIENTRY GpiExcludeClipRectangle(HPS hps, PRECTL prclRectangle);
VL_API LONG APIENTRY GpiIntersectClipRectangle(HPS hps, PRECTL prclRectangle);

/* Text. */
VL_API LONG APIENTRY GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString);
VL_API LONG APIENTRY GpiCharString(HPS hps, LONG lCount, PCH pchString);
VL_API LONG APIENTRY GpiCharStringPosAt(
    HPS hps, PPOINTL pptlStart, PRECTL prclRect, ULONG flOptions, LONG lCount, PCH pchString, PLONG alAdx);
VL_API BOOL APIENTRY GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints);
VL_API BOOL APIENTRY GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);

/* Bitmaps and blits. */
VL_API HBITMAP APIENTRY GpiCreateBitmap(
    HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData, PBITMAPINFO2 pbmiInfoTable);
VL_API BOOL APIENTRY GpiDeleteBitmap(HBITMAP hbm);
VL_API HBITMAP APIENTRY GpiSetBitmap(HPS hps, HBITMAP hbm);
VL_API BOOL APIENTRY GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData);
VL_API BOOL APIENTRY GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData);
/* Target points [0] and [1] give the lower-left and upper-right (exclusive) corners; [2] the
 * source's lower-left corner, or [2] and [3] the source rectangle, stretched to the target. */
VL_API LONG APIENTRY GpiBitBlt(
    HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);
/* Like GpiBitBlt from a bitmap, with the target corners [0] and [1] both inclusive. */
VL_API LONG APIENTRY GpiWCBitBlt(
    HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);

/* Drawing helpers of the window manager. */
VL_API BOOL APIENTRY WinFillRect(HPS hps, PRECTL prcl, LONG lColor);
VL_API LONG APIENTRY WinDrawText(
    HPS hps, LONG cchText, PCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd);
VL_API BOOL APIENTRY WinDrawBorder(
    HPS hps, PRECTL prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG flCmd);
VL_API BOOL APIENTRY WinDrawBitmap(
    HPS hpsDst, HBITMAP hbm, PRECTL pwrcSrc, PPOINTL pptlDst, LONG clrFore, LONG clrBack, ULONG fl);

/* Rectangles. */
VL_API BOOL APIENTRY WinSetRect(HAB hab, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop);
VL_API BOOL APIENTRY WinSetRectEmpty(HAB hab, PRECTL prcl);
VL_API BOOL APIENTRY WinCopyRect(HAB hab, PRECTL prclDst, PRECTL prclSrc);
VL_API BOOL APIENTRY WinIsRectEmpty(HAB hab, PRECTL prcl);
VL_API BOOL APIENTRY WinEqualRect(HAB hab, PRECTL prcl1, PRECTL prcl2);
VL_API BOOL APIENTRY WinInflateRect(HAB hab, PRECTL prcl, LONG cx, LONG cy);
VL_API BOOL APIENTRY WinOffsetRect(HAB hab, PRECTL prcl, LONG cx, LONG cy);
VL_API BOOL APIENTRY WinPtInRect(HAB hab, PRECTL prcl, PPOINTL pptl);
VL_API BOOL APIENTRY WinIntersectRect(HAB hab, PRECTL prclDst, PRECTL prclSrc1, PRECTL prclSrc2);
VL_API BOOL APIENTRY WinUnionRect(HAB hab, PRECTL prclDst, PRECTL prclSrc1, PRECTL prclSrc2);

#endif
