// TextScrollList.h: the text scroll control's lists of texts: heap copies in an array that grows
// and shrinks by exactly one entry per change. A text that cannot be stored is dropped and the
// list stays as it was; an array that cannot shrink is kept larger, its count still right.
#pragma once

#include "vlos2types.h"

#include <cstddef>

struct TextList {
    PSZ* items = nullptr;   // count heap strings, oldest first
    LONG count = 0;
};

// Where a list's memory comes from; the heap's, or a test's that fails on purpose.
struct TextListMemory {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* block, size_t size);
};
extern const TextListMemory TEXT_LIST_HEAP;

// Appends a copy of text; false (the list unchanged) when the copy or the longer array cannot
// be had.
bool TextListAppend(TextList& list, PCSZ text, const TextListMemory& memory = TEXT_LIST_HEAP);
// Takes the oldest text out of the list; the caller frees it with std::free. Null when empty.
PSZ TextListTakeFirst(TextList& list, const TextListMemory& memory = TEXT_LIST_HEAP);
// Frees every text and the array.
void TextListClear(TextList& list);
