// tests/host/tcl_alloc_test.cpp: the block allocator that takes the place of Tcl's: contents kept
// across every change of size, alignment, and a page's blocks handed back for the next page in
// the order they had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

extern "C" {
char* TclpAlloc(unsigned int bytes);
void TclpFree(char* block);
char* TclpRealloc(char* block, unsigned int bytes);
}

namespace {

// Sizes on either side of the class boundaries (16-byte steps to 1 KiB with the 16-byte
// header, then malloc's own).
const unsigned kSizes[] = {0, 1, 15, 16, 17, 100, 1007, 1008, 1009, 2033, 16369, 100000};

void fill(char* block, unsigned bytes, unsigned seed)
{
    for (unsigned i = 0; i < bytes; ++i)
        block[i] = static_cast<char>((i * 31 + seed) & 0xFF);
}

bool holds(const char* block, unsigned bytes, unsigned seed)
{
    for (unsigned i = 0; i < bytes; ++i)
        if (block[i] != static_cast<char>((i * 31 + seed) & 0xFF))
            return false;
    return true;
}

TEST(TclAlloc, KeepsContentsAndAlignmentAcrossEveryResize)
{
    for (unsigned from : kSizes) {
        for (unsigned to : kSizes) {
            char* block = TclpAlloc(from);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << from;
            fill(block, from, from + to);
            char* moved = TclpRealloc(block, to);
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u) << to;
            EXPECT_TRUE(holds(moved, from < to ? from : to, from + to)) << from << " to " << to;
            fill(moved, to, 7);             // all of the new size is usable
            EXPECT_TRUE(holds(moved, to, 7));
            TclpFree(moved);
        }
    }
    TclpFree(nullptr);
    char* fresh = TclpRealloc(nullptr, 40);
    ASSERT_NE(fresh, nullptr);
    fill(fresh, 40, 1);
    TclpFree(fresh);
}

// A page freed whole, then made again with the same requests: the same blocks come back, each
// (but the few kept at hand per size) where the same request had it before, so that the second
// page's items lie as the first one's did.
TEST(TclAlloc, APageFreedComesBackInItsOrder)
{
    const unsigned sizes[] = {24, 200, 48, 1000, 90, 200};
    std::vector<unsigned> requests;
    for (unsigned i = 0; i < 30000; ++i)
        requests.push_back(sizes[i % 6]);
    std::vector<char*> first;
    for (unsigned bytes : requests)
        first.push_back(TclpAlloc(bytes));
    for (char* block : first)
        TclpFree(block);
    std::vector<char*> second;
    for (unsigned bytes : requests)
        second.push_back(TclpAlloc(bytes));
    std::set<uintptr_t> before, after;
    for (size_t i = 0; i < first.size(); ++i) {
        before.insert(reinterpret_cast<uintptr_t>(first[i]));
        after.insert(reinterpret_cast<uintptr_t>(second[i]));
    }
    EXPECT_TRUE(before == after);
    size_t same = 0;
    for (size_t i = 0; i < first.size(); ++i)
        same += first[i] == second[i];
    EXPECT_GE(same, first.size() - 16 * 6);
    for (char* block : second)
        TclpFree(block);
}

TEST(TclAlloc, BlocksFreedOnAnotherThread)
{
    std::vector<char*> made;
    std::thread maker([&made] {
        for (unsigned bytes : kSizes) {
            made.push_back(TclpAlloc(bytes));
            fill(made.back(), bytes, 3);
        }
    });
    maker.join();
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(holds(made[i], kSizes[i], 3));
        TclpFree(made[i]);
    }
    char* local = TclpAlloc(100);   // the main thread's lists take the blocks in
    fill(local, 100, 5);
    std::thread freer([local] { TclpFree(local); });
    freer.join();
    char* again = TclpAlloc(100);
    ASSERT_NE(again, nullptr);
    fill(again, 100, 6);
    TclpFree(again);
}

}  // namespace
