// TextScrollList.cpp: the text scroll control's lists of texts (see TextScrollList.h).
#include "TextScrollList.h"

#include <cstdlib>
#include <cstring>

const TextListMemory TEXT_LIST_HEAP { std::malloc, std::realloc };

bool TextListAppend(TextList& list, PCSZ text, const TextListMemory& memory)
{
    if (!text)
        return false;
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<PSZ>(memory.allocate(size));
    if (!copy)
        return false;
    std::memcpy(copy, text, size);
    size_t grown = static_cast<size_t>(list.count) + 1;
    auto* items = static_cast<PSZ*>(memory.reallocate(list.items, grown * sizeof(PSZ)));
    if (!items) {
        std::free(copy);   // the old array is still whole and still the list's
        return false;
    }
    items[list.count] = copy;
    list.items = items;
    list.count = static_cast<LONG>(grown);
    return true;
}

PSZ TextListTakeFirst(TextList& list, const TextListMemory& memory)
{
    if (list.count <= 0)
        return nullptr;
    PSZ first = list.items[0];
    std::memmove(list.items, list.items + 1, static_cast<size_t>(list.count - 1) * sizeof(PSZ));
    --list.count;
    if (list.count == 0) {
        std::free(list.items);
        list.items = nullptr;
        return first;
    }
    // A failed shrink leaves the old array in place; it is merely one entry longer than needed.
    if (auto* items = static_cast<PSZ*>(memory.reallocate(list.items, list.count * sizeof(PSZ))))
        list.items = items;
    return first;
}

void TextListClear(TextList& list)
{
    for (LONG i = 0; i < list.count; ++i)
        std::free(list.items[i]);
    std::free(list.items);
    list = {};
}
