// TextScrollListTest.cpp: the ticker's text lists when memory runs out: a text that cannot be
// stored is dropped and the list stays whole; an array that cannot shrink keeps its texts.
#include "TextScrollList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Heap memory that fails the call numbered failAt (from 1), counting allocations and
// reallocations together.
int calls = 0;
// Counting starts at 1, so 0 makes no call fail. Just one call fails; later ones succeed again.
int failAt = 0;
void* FailingAllocate(size_t size) { return ++calls == failAt ? nullptr : std::malloc(size); }
// On the failing call the block is left untouched, as with a realloc that returns null.
void* FailingReallocate(void* block, size_t size)
{
    return ++calls == failAt ? nullptr : std::realloc(block, size);
}
const TextListMemory FAILING { FailingAllocate, FailingReallocate };

std::vector<std::string> Texts(const TextList& list)
{
    return std::vector<std::string>(list.items, list.items + list.count);
}

}

TEST(TextList, ATextThatCannotBeStoredLeavesTheListWhole)
{
    struct Case {
        const char* why;
        int failAt;
    };
    // Appending asks for memory twice, first for the text's copy and then for the array.
    const Case cases[] = { { "the copy", 1 }, { "the longer array", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextList list;
        ASSERT_TRUE(TextListAppend(list, "a"));
        ASSERT_TRUE(TextListAppend(list, "b"));
        PSZ* items = list.items;
        calls = 0;
        failAt = c.failAt;
        EXPECT_FALSE(TextListAppend(list, "c", FAILING));
        EXPECT_EQ(list.items, items);
        EXPECT_EQ(Texts(list), (std::vector<std::string> { "a", "b" }));
        // The counter is already past failAt: "c" used one call or two, so "d" goes through.
        EXPECT_TRUE(TextListAppend(list, "d", FAILING)) << "the next one fits";
        EXPECT_EQ(Texts(list), (std::vector<std::string> { "a", "b", "d" }));
        TextListClear(list);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.items, nullptr);
    }
    TextList list;
    EXPECT_FALSE(TextListAppend(list, nullptr));
    EXPECT_EQ(list.count, 0);
}

TEST(TextList, TakingTheFirstKeepsTheRestWhenTheArrayCannotShrink)
{
    TextList list;
    for (PCSZ text : { "a", "b", "c" })
        ASSERT_TRUE(TextListAppend(list, text));
    calls = 0;
    failAt = 1;
    // Taking a text makes one memory call, the one that shrinks the array. Its failure must cost
    // neither the text returned nor the rest.
    PSZ first = TextListTakeFirst(list, FAILING);
    EXPECT_STREQ(first, "a");
    // A text taken off the list belongs to the caller, who frees it.
    std::free(first);
    EXPECT_EQ(Texts(list), (std::vector<std::string> { "b", "c" })) << "the count stays right";
    for (PCSZ want : { "b", "c" }) {
        PSZ text = TextListTakeFirst(list);
        EXPECT_STREQ(text, want);
        std::free(text);
    }
    // Taking the last text releases the array, and an empty list then gives null.
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(TextListTakeFirst(list), nullptr);
}
