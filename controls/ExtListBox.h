// ExtListBox.h: the extended list box's instance record, shared by the list box window and its
// two panes, with the row store behind it (ExtListBoxRows.cpp) and the derived quantities that
// all three windows work with (ExtListBox.cpp). Everything here runs on the thread that owns
// the list box, except the ELBAddAllocate bookkeeping, which takes a lock of its own.
#pragma once

#include "vlctrls.h"

#include <cstdint>

namespace elb {

// How many cells of a column have one text width. A column keeps its distinct widths in
// ascending order, so its widest text is known without looking at its rows.
struct WidthCount {
    LONG width;
    LONG cells;
};
struct WidthTally {
    WidthCount* entries;
    LONG count;
    LONG capacity;
};

}

// A row is one heap block: column-count pointers to the row's strings, column-count LONG text
// widths in pixels in the same order, then the copies of the strings themselves. Rows and columns are
// numbered from 1 in every message; the arrays below are indexed from 0.
struct ELBDATA {
    HWND horizontalScrollBar;
    HWND verticalScrollBar;
    HWND titlePane;
    HWND rowPane;
    HWND listBox;
    LONG columnCount;
    LONG* columnWidths;   // widest text of each column, its title included
    PSZ* columnTitles;
    LONG averageCharWidth;
    LONG maxDescender;
    LONG maxBaselineExt;
    LONG horizontalPosition;
    LONG horizontalMaximum;
    LONG verticalPosition;
    LONG verticalMaximum;
    LONG rowCount;
    PSZ** rows;
    LONG selectedRow;   // 0: none
    BYTE tracking;      // button 1 went down in the row pane and has not come up
    LONG pointerX;      // last pointer position, row-pane coordinates
    LONG pointerY;
    BYTE keyDownSeen;   // a key-down of a key the list box handles arrived since the last key-up
    // Kept so that no operation walks the rows without need.
    LONG* titleWidths;
    elb::WidthTally* widthTallies;   // one per column
    BYTE rowsAscending;              // the rows are known to be in this order of their first column
    BYTE rowsDescending;
};

namespace elb {

// The text width of every cell of a row.
inline LONG* elbCellWidths(PSZ* row, LONG columnCount) { return reinterpret_cast<LONG*>(row + columnCount); }

// The first column's text, which starts right after the widths: found without reading row[0].
inline const char* elbFirstText(const PSZ* row, LONG columnCount)
{
    return reinterpret_cast<const char*>(reinterpret_cast<const LONG*>(row + columnCount) + columnCount);
}

// A byte as texts compare it: A-Z folded to a-z, nothing else.
inline int elbFold(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return unsigned(u - 'A') < 26u ? u - 'A' + 'a' : u;
}

// Byte by byte, unsigned, after folding A-Z to a-z: the difference of the first pair of folded
// bytes that differ, 0 when equal.
int elbCompareText(const char* a, const char* b);

// The list box's record, from the list box itself or from one of its panes.
ELBDATA* elbData(HWND listBox);
ELBDATA* elbDataOfPane(HWND pane);

// Row height, pane size, content size and the visible rows, from the record's state.
LONG elbRowHeight(const ELBDATA& data);
RECTL elbPaneRect(const ELBDATA& data);
struct VisibleRows {
    LONG first;       // F
    LONG last;        // L, 0 for an empty list
    LONG firstFull;   // Ff
    LONG lastFull;    // Lf, 0 when no row is fully visible
};
VisibleRows elbVisibleRows(const ELBDATA& data);
LONG elbColumnLeft(const ELBDATA& data, LONG column);   // column from 0, in pane coordinates

// The selection moves from its row to row: both rows are redrawn and the owner hears of it.
// Nothing happens when row is already the selected one.
void elbMoveSelection(ELBDATA& data, LONG row);

// Row store (ExtListBoxRows.cpp). Each returns false, changing nothing, when memory runs out.
// Widths are measured on hps, a presentation space of the list box window.
struct RowChange {
    bool widened = false;        // a column got wider
    bool remeasured = false;     // a removed text was as wide as its column
    bool widthChanged = false;   // any column width differs from before
};
bool elbAddColumn(ELBDATA& data, HPS hps, const char* title);
// Inserts a row with copies of texts (column-count strings) at index (0 to row count); the
// row's number is index + 1.
bool elbInsertRow(ELBDATA& data, HPS hps, LONG index, const PCSZ* texts, RowChange& change);
// Where a row with first-column text key goes among rows that are in the given order: after
// every row that compares equal. descending: the rows run from the largest.
LONG elbSortedIndex(const ELBDATA& data, const char* key, bool descending);
// Sorts all rows by their first column.
void elbSortRows(ELBDATA& data, bool descending);
void elbDeleteRow(ELBDATA& data, LONG index, RowChange& change);
bool elbReplaceRow(ELBDATA& data, HPS hps, LONG index, const PCSZ* texts, RowChange& change);
void elbDeleteAllRows(ELBDATA& data);
void elbFreeAll(ELBDATA& data);

// The texts of a row copied into buffers: bounded by the buffer size ELBAddAllocate recorded
// when the array came from there, whole otherwise.
void elbCopyRow(const ELBDATA& data, LONG index, PSZ* buffers);

}
