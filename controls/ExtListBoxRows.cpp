// ExtListBoxRows.cpp: the list box's rows and columns in memory: heap copies of every text, the
// width of every cell and of every column, sorting, and the row text arrays of ELBAddAllocate
// with the buffer sizes they were made with. Every change allocates what it needs before it
// touches the list, so running out of memory leaves the list as it was.
#include "CtlLook.h"
#include "ExtListBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace elb {

namespace {

    // Gives a malloc copy that the caller must free, or null when memory runs out. A null text
    // becomes an empty string, so null in the result means only failure.
    char* elbCopyText(PCSZ text)
    {
        PCSZ from = text ? text : "";
        const size_t length = std::strlen(from);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy)
            std::memcpy(copy, from, length + 1);
        return copy;
    }

    // A row in one block: column-count text pointers, their widths (left 0), then the texts
    // themselves; a null text is taken as "". Null when memory ran out.
    PSZ* elbBuildRow(LONG columnCount, const PCSZ* texts)
    {
        // For two columns with texts "ab" and null this is two pointers, two LONGs, then 3 + 1
        // bytes of text with terminators.
        size_t bytes = size_t(columnCount) * (sizeof(PSZ) + sizeof(LONG));
        for (LONG c = 0; c < columnCount; ++c)
            bytes += std::strlen(texts[c] ? texts[c] : "") + 1;
        // With no columns the size is 0, for which calloc may return null and look like a failure;
        // one byte avoids that.
        auto* row = static_cast<PSZ*>(std::calloc(1, std::max<size_t>(bytes, 1)));
        if (!row)
            return nullptr;
        char* at = reinterpret_cast<char*>(elbCellWidths(row, columnCount) + columnCount);
        for (LONG c = 0; c < columnCount; ++c) {
            PCSZ from = texts[c] ? texts[c] : "";
            const size_t length = std::strlen(from);
            std::memcpy(at, from, length + 1);
            // Each pointer leads into the row's own block, so one free of the row releases its
            // texts and widths too, and no text may be freed or resized alone.
            row[c] = at;
            at += length + 1;
        }
        return row;
    }

    // A row holding copies of texts and their widths; null when memory ran out.
    PSZ* elbMakeRow(HPS hps, LONG columnCount, const PCSZ* texts)
    {
        PSZ* row = elbBuildRow(columnCount, texts);
        if (!row)
            return nullptr;
        LONG* widths = elbCellWidths(row, columnCount);
        for (LONG c = 0; c < columnCount; ++c)
            widths[c] = ctl::ctlTextWidth(hps, row[c]);
        return row;
    }

    // The first entry not below width.
    LONG elbTallyFind(const WidthTally& tally, LONG width)
    {
        // The binary search relies on the entries being in ascending order of width, each width
        // once. When every entry is narrower the result is count, so callers check it before
        // reading the entry.
        const WidthCount* first = tally.entries;
        const WidthCount* end = first + tally.count;
        const WidthCount* at = std::lower_bound(
            first, end, width, [](const WidthCount& entry, LONG w) { return entry.width < w; });
        return LONG(at - tally.entries);
    }

    // Room for one more distinct width, so that a later elbTallyAdd cannot fail.
    bool elbTallyReserve(WidthTally& tally)
    {
        if (tally.count < tally.capacity)
            return true;
        auto* grown
            = static_cast<WidthCount*>(std::realloc(tally.entries, sizeof(WidthCount) * (tally.count + 1)));
        if (!grown)
            return false;
        // On failure realloc leaves the old block alone, so entries and capacity are changed only
        // after the check.
        tally.entries = grown;
        tally.capacity = tally.count + 1;
        return true;
    }

    // Counts cells more cells of this width. The caller must have reserved a place, since the
    // insertion writes past count without a check. Adding 20 to {10, 2}, {30, 1} finds position 1,
    // moves {30, 1} up and gives {10, 2}, {20, 1}, {30, 1}.
    void elbTallyAdd(WidthTally& tally, LONG width, LONG cells = 1)
    {
        LONG at = elbTallyFind(tally, width);
        if (at < tally.count && tally.entries[at].width == width) {
            tally.entries[at].cells += cells;
            return;
        }
        std::memmove(tally.entries + at + 1, tally.entries + at, sizeof(WidthCount) * (tally.count - at));
        tally.entries[at] = { width, cells };
        ++tally.count;
    }

    // Takes away one cell of this width and drops the entry when its last cell goes, so that the
    // last entry is still a width in use. The capacity stays, and a width that was never counted
    // is ignored.
    void elbTallyRemove(WidthTally& tally, LONG width)
    {
        LONG at = elbTallyFind(tally, width);
        if (at >= tally.count || tally.entries[at].width != width)
            return;
        if (--tally.entries[at].cells > 0)
            return;
        std::memmove(tally.entries + at, tally.entries + at + 1, sizeof(WidthCount) * (tally.count - at - 1));
        --tally.count;
    }

    // The entries ascend, so the last one is the widest; a column without rows gives 0.
    LONG elbTallyWidest(const WidthTally& tally)
    {
        return tally.count ? tally.entries[tally.count - 1].width : 0;
    }

    // The title sets the least width: with a title of 30 and cells up to 50 the result is 50, and
    // with no cells it is 30.
    LONG elbWidthOfColumn(const ELBDATA& data, LONG column)
    {
        return std::max(data.titleWidths[column], elbTallyWidest(data.widthTallies[column]));
    }

    // One spare place per column is enough, because a row adds at most one new width to each.
    // Stopping halfway leaves only unused capacity behind, with no count changed.
    bool elbReserveTallies(ELBDATA& data)
    {
        for (LONG c = 0; c < data.columnCount; ++c)
            if (!elbTallyReserve(data.widthTallies[c]))
                return false;
        return true;
    }

    // A new row of the texts with room for its widths in the tallies; null, with nothing
    // changed, when either cannot be had.
    PSZ* elbPrepareRow(ELBDATA& data, HPS hps, const PCSZ* texts)
    {
        PSZ* row = elbMakeRow(hps, data.columnCount, texts);
        if (row && !elbReserveTallies(data)) {
            std::free(row);
            return nullptr;
        }
        return row;
    }

    // Whether the rows stay in each order once a row between previous and next holds key.
    void elbNoteOrder(ELBDATA& data, const char* key, const PSZ* previous, const PSZ* next)
    {
        // Without columns a row has no first text, and the callers pass a null key.
        if (data.columnCount == 0)
            return;
        // A missing neighbour counts as equal and rules out neither order. For "b" between "a" and
        // "c" both results are negative, so only the descending flag is cleared. Flags are never
        // set here: a row that happens to restore the order leaves them as they are.
        const int before = previous ? elbCompareText(previous[0], key) : 0;
        const int after = next ? elbCompareText(key, next[0]) : 0;
        if (before > 0 || after > 0)
            data.rowsAscending = 0;
        if (before < 0 || after < 0)
            data.rowsDescending = 0;
    }

    // Row text arrays made by ELBAddAllocate, with their counts and buffer sizes. Any thread
    // may allocate, so the table has a lock of its own.
    struct Allocated {
        PVOID array;
        LONG count;
        LONG size;
    };
    std::mutex allocatedLock;
    Allocated* allocated = nullptr;
    size_t allocatedCount = 0;

    bool elbRecordArray(PVOID array, LONG count, LONG size)
    {
        std::lock_guard<std::mutex> held(allocatedLock);
        auto* grown
            = static_cast<Allocated*>(std::realloc(allocated, sizeof(Allocated) * (allocatedCount + 1)));
        if (!grown)
            return false;
        allocated = grown;
        allocated[allocatedCount++] = { array, count, size };
        return true;
    }

    bool elbFindArray(PVOID array, Allocated& found)
    {
        std::lock_guard<std::mutex> held(allocatedLock);
        for (size_t i = 0; i < allocatedCount; ++i)
            if (allocated[i].array == array) {
                // The entry is copied out under the lock, because another thread may move or free
                // the table once the lock is released.
                found = allocated[i];
                return true;
            }
        return false;
    }

    // Forgets array; its recorded count when it was one of ours, -1 otherwise.
    LONG elbForgetArray(PVOID array)
    {
        std::lock_guard<std::mutex> held(allocatedLock);
        for (size_t i = 0; i < allocatedCount; ++i)
            if (allocated[i].array == array) {
                LONG count = allocated[i].count;
                // The last entry fills the gap, so the table has no lasting order and searches go
                // through all of it.
                allocated[i] = allocated[--allocatedCount];
                if (allocatedCount == 0) {
                    std::free(allocated);
                    allocated = nullptr;
                }
                return count;
            }
        return -1;
    }

}

// Compares by folded characters and returns the difference at the first mismatch: negative when a
// comes first, positive when b does, 0 when both end together. A text that is the start of the
// other sorts before it.
int elbCompareText(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int left = elbFold(*a);
        const int right = elbFold(*b);
        if (left != right || left == 0)
            return left - right;
    }
}

// Works in two stages: first everything that can fail, namely the title copy, the new rows, the
// tally and the larger arrays, then the switch to them, which allocates nothing from the heap
// here. The column count is raised last.
bool elbAddColumn(ELBDATA& data, HPS hps, const char* title)
{
    const LONG n = data.columnCount;
    char* titleCopy = elbCopyText(title);
    if (!titleCopy)
        return false;
    // Every row gets an empty text for the new column: the rows in the new layout are all made
    // before any is changed.
    PSZ** grownRows = nullptr;
    bool ok = true;
    if (data.rowCount > 0) {
        // calloc leaves the places null, so the cleanup can free every one even if building
        // stopped partway.
        grownRows = static_cast<PSZ**>(std::calloc(size_t(data.rowCount), sizeof(PSZ*)));
        auto* texts = static_cast<PCSZ*>(std::calloc(size_t(n) + 1, sizeof(PCSZ)));
        ok = grownRows && texts;
        for (LONG r = 0; ok && r < data.rowCount; ++r) {
            std::copy_n(data.rows[r], n, texts);
            texts[n] = "";
            grownRows[r] = elbBuildRow(n + 1, texts);
            ok = grownRows[r] != nullptr;
        }
        std::free(texts);
    }
    WidthTally tally {};
    if (ok && data.rowCount > 0) {
        ok = elbTallyReserve(tally);
        // All new cells are empty and their widths were left 0, so one entry of width 0 stands for
        // every row.
        if (ok)
            elbTallyAdd(tally, 0, data.rowCount);
    }
    // Each enlarged array is stored at once because realloc may have moved it. If a later one
    // fails, the earlier ones just stay larger than columnCount needs. Once ok is false, the
    // remaining calls do nothing.
    auto grow = [&](auto*& array, size_t element) {
        void* grown = ok ? std::realloc(array, element * (n + 1)) : nullptr;
        if (grown)
            array = static_cast<std::remove_reference_t<decltype(array)>>(grown);
        ok = grown != nullptr;
    };
    grow(data.columnWidths, sizeof(LONG));
    grow(data.columnTitles, sizeof(PSZ));
    grow(data.titleWidths, sizeof(LONG));
    grow(data.widthTallies, sizeof(WidthTally));
    if (!ok) {
        for (LONG r = 0; grownRows && r < data.rowCount; ++r)
            std::free(grownRows[r]);
        std::free(grownRows);
        std::free(tally.entries);
        std::free(titleCopy);
        return false;
    }
    for (LONG r = 0; r < data.rowCount; ++r) {
        PSZ* old = data.rows[r];
        PSZ* row = grownRows[r];
        // The place of the widths in a block depends on its column count, so the old row is read
        // with n and the new one with n + 1. The measured widths are carried over instead of
        // measuring again.
        std::copy_n(elbCellWidths(old, n), n, elbCellWidths(row, n + 1));
        std::free(old);
        data.rows[r] = row;
    }
    std::free(grownRows);
    const LONG width = ctl::ctlTextWidth(hps, titleCopy);
    data.columnTitles[n] = titleCopy;
    data.titleWidths[n] = width;
    data.columnWidths[n] = width;
    data.widthTallies[n] = tally;
    data.columnCount = n + 1;
    if (n == 0)
        data.rowsAscending = data.rowsDescending = 1;   // every first-column text is empty
    return true;
}

// Index must lie between 0 and rowCount, the latter appending, and texts must hold columnCount
// pointers. Flags in change are only set here, never cleared, so the caller starts them off.
bool elbInsertRow(ELBDATA& data, HPS hps, LONG index, const PCSZ* texts, RowChange& change)
{
    const LONG n = data.columnCount;
    PSZ* row = elbPrepareRow(data, hps, texts);
    if (!row)
        return false;
    auto* grown = static_cast<PSZ**>(std::realloc(data.rows, sizeof(PSZ*) * (size_t(data.rowCount) + 1)));
    if (!grown) {
        std::free(row);
        return false;
    }
    data.rows = grown;
    // The neighbours are taken before the rows move up, while the row now at index is still the
    // one that will follow.
    const PSZ* previous = index > 0 ? data.rows[index - 1] : nullptr;
    const PSZ* next = index < data.rowCount ? data.rows[index] : nullptr;
    elbNoteOrder(data, n > 0 ? row[0] : nullptr, previous, next);
    std::memmove(data.rows + index + 1, data.rows + index, sizeof(PSZ*) * size_t(data.rowCount - index));
    data.rows[index] = row;
    ++data.rowCount;
    const LONG* widths = elbCellWidths(row, n);
    for (LONG c = 0; c < n; ++c) {
        // This cannot fail, since elbPrepareRow reserved a place in every tally.
        elbTallyAdd(data.widthTallies[c], widths[c]);
        if (widths[c] > data.columnWidths[c]) {
            data.columnWidths[c] = widths[c];
            change.widened = change.widthChanged = true;
        }
    }
    return true;
}

// Finds the place after all rows with an equal first text, so equal rows keep the order they were
// added in. In "a", "b", "b", "c" the key "b" gives 3. The rows must already be sorted in the
// given direction.
LONG elbSortedIndex(const ELBDATA& data, const char* key, bool descending)
{
    PSZ** end = data.rows + data.rowCount;
    PSZ** at = std::upper_bound(data.rows, end, key, [descending](const char* k, const PSZ* row) {
        const int order = elbCompareText(k, row[0]);
        return descending ? order > 0 : order < 0;
    });
    return LONG(at - data.rows);
}

void elbSortRows(ELBDATA& data, bool descending)
{
    if (data.columnCount == 0)
        return;
    // std::sort does not keep the order of rows whose first texts compare equal.
    std::sort(data.rows, data.rows + data.rowCount, [descending](const PSZ* a, const PSZ* b) {
        const int order = elbCompareText(a[0], b[0]);
        return descending ? order > 0 : order < 0;
    });
    const bool few = data.rowCount <= 1;
    // Up to one row is in both orders at once. With more, only the sorted direction is noted, even
    // if all texts are equal.
    data.rowsAscending = !descending || few;
    data.rowsDescending = descending || few;
}

void elbDeleteRow(ELBDATA& data, LONG index, RowChange& change)
{
    const LONG n = data.columnCount;
    PSZ* row = data.rows[index];
    const LONG* widths = elbCellWidths(row, n);
    for (LONG c = 0; c < n; ++c) {
        // remeasured tells that a cell as wide as the column went away, even if the width then
        // holds. With a title of 30 and cells 50, 50 and 20, deleting one 50 sets only remeasured;
        // deleting the other also changes the width, to 30.
        if (widths[c] == data.columnWidths[c])
            change.remeasured = true;
        elbTallyRemove(data.widthTallies[c], widths[c]);
        const LONG width = elbWidthOfColumn(data, c);
        if (width != data.columnWidths[c]) {
            data.columnWidths[c] = width;
            change.widthChanged = true;
        }
    }
    // The widths lie inside the row's block, so it is freed only after the tallies have been
    // updated.
    std::free(row);
    std::memmove(data.rows + index, data.rows + index + 1, sizeof(PSZ*) * size_t(data.rowCount - index - 1));
    --data.rowCount;
    // An empty list is freed here rather than through realloc with size 0, whose result is not
    // dependable.
    if (data.rowCount == 0) {
        std::free(data.rows);
        data.rows = nullptr;
        data.rowsAscending = data.rowsDescending = 1;
        return;
    }
    // A block that cannot shrink is still the list's: it only keeps one spare place.
    if (auto* shrunk = static_cast<PSZ**>(std::realloc(data.rows, sizeof(PSZ*) * size_t(data.rowCount))))
        data.rows = shrunk;
}

bool elbReplaceRow(ELBDATA& data, HPS hps, LONG index, const PCSZ* texts, RowChange& change)
{
    const LONG n = data.columnCount;
    // The texts are copied before the old row is freed, so they may point into the row being
    // replaced.
    PSZ* row = elbPrepareRow(data, hps, texts);
    if (!row)
        return false;
    PSZ* old = data.rows[index];
    const LONG* oldWidths = elbCellWidths(old, n);
    const LONG* newWidths = elbCellWidths(row, n);
    for (LONG c = 0; c < n; ++c) {
        const LONG before = data.columnWidths[c];
        if (oldWidths[c] == before)
            change.remeasured = true;
        // The old width leaves first, so widened is judged against the other cells and the title.
        // With a title of 20, an only cell of 50 and a new one of 40, 40 exceeds 20 and sets
        // widened, although the column shrinks from 50 to 40.
        elbTallyRemove(data.widthTallies[c], oldWidths[c]);
        if (newWidths[c] > elbWidthOfColumn(data, c))
            change.widened = true;
        elbTallyAdd(data.widthTallies[c], newWidths[c]);
        data.columnWidths[c] = elbWidthOfColumn(data, c);
        if (data.columnWidths[c] != before)
            change.widthChanged = true;
    }
    const PSZ* previous = index > 0 ? data.rows[index - 1] : nullptr;
    // The row being replaced is left out of the comparison: its neighbours are at index - 1 and
    // index + 1.
    const PSZ* next = index + 1 < data.rowCount ? data.rows[index + 1] : nullptr;
    elbNoteOrder(data, n > 0 ? row[0] : nullptr, previous, next);
    data.rows[index] = row;
    std::free(old);
    return true;
}

void elbDeleteAllRows(ELBDATA& data)
{
    for (LONG r = 0; r < data.rowCount; ++r)
        std::free(data.rows[r]);
    std::free(data.rows);
    data.rows = nullptr;
    data.rowCount = 0;
    for (LONG c = 0; c < data.columnCount; ++c) {
        // The entries keep their memory for later rows; elbFreeAll releases it.
        data.widthTallies[c].count = 0;
        data.columnWidths[c] = data.titleWidths[c];
    }
    data.rowsAscending = data.rowsDescending = 1;
}

void elbFreeAll(ELBDATA& data)
{
    // This must come first, as it still reads the column count, the tallies and the title widths.
    elbDeleteAllRows(data);
    for (LONG c = 0; c < data.columnCount; ++c) {
        std::free(data.columnTitles[c]);
        std::free(data.widthTallies[c].entries);
    }
    std::free(data.columnTitles);
    std::free(data.columnWidths);
    std::free(data.titleWidths);
    std::free(data.widthTallies);
    data.columnTitles = nullptr;
    data.columnWidths = nullptr;
    data.titleWidths = nullptr;
    data.widthTallies = nullptr;
    data.columnCount = 0;
}

void elbCopyRow(const ELBDATA& data, LONG index, PSZ* buffers)
{
    if (!buffers)
        return;
    const PSZ* row = data.rows[index];
    Allocated known {};
    // An array that is not in the table has no known size: each text is copied whole, so its
    // buffer must have room for it and the terminator. Null buffers are skipped.
    if (!elbFindArray(buffers, known)) {
        for (LONG c = 0; c < data.columnCount; ++c)
            if (buffers[c])
                std::strcpy(buffers[c], row[c]);
        return;
    }
    if (known.size <= 0)
        return;
    const LONG columns = std::min(data.columnCount, known.count);
    for (LONG c = 0; c < columns; ++c) {
        // One byte is kept for the terminator: a size of 8 cuts a text of ten characters to seven
        // and puts the zero at position 7.
        const size_t length = std::min(std::strlen(row[c]), size_t(known.size) - 1);
        std::memcpy(buffers[c], row[c], length);
        buffers[c][length] = '\0';
    }
}

}

PVOID APIENTRY ELBAddAllocate(LONG count, LONG size)
{
    if (count <= 0 || size < 0)
        return nullptr;
    auto* array = static_cast<PSZ*>(std::calloc(size_t(count), sizeof(PSZ)));
    if (!array)
        return nullptr;
    for (LONG i = 0; i < count; ++i) {
        // A size of 0 still gets one zeroed byte, so a null here always means that memory ran out.
        array[i] = static_cast<PSZ>(std::calloc(1, std::max<size_t>(size_t(size), 1)));
        if (!array[i]) {
            for (LONG j = 0; j < i; ++j)
                std::free(array[j]);
            std::free(array);
            return nullptr;
        }
    }
    // An array that cannot be recorded is given up, since elbCopyRow would not know its buffer
    // size.
    if (!elb::elbRecordArray(array, count, size)) {
        for (LONG i = 0; i < count; ++i)
            std::free(array[i]);
        std::free(array);
        return nullptr;
    }
    return array;
}

void APIENTRY ELBAddDeallocate(PVOID array, LONG count)
{
    if (!array)
        return;
    // The entry goes before the memory does: once freed, the address could be handed to another
    // thread's new array, and the search by address could then hit the wrong entry. The recorded
    // count overrides the caller's, which serves only for arrays not in the table.
    const LONG recorded = elb::elbForgetArray(array);
    if (recorded >= 0)
        count = recorded;
    auto* buffers = static_cast<PSZ*>(array);
    for (LONG i = 0; i < count; ++i)
        std::free(buffers[i]);
    std::free(array);
}
