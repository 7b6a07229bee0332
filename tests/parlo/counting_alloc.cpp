// tests/parlo/counting_alloc.cpp: a heap door for the library that counts the allocations and
// fails the chosen one, so that every failure path of parlo_open can be taken in turn.
#include "counting_alloc.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "alloc.h"

namespace {

int count = 0;
int fail_at = 0;
std::size_t last = 0;
std::size_t total = 0;

}  // namespace

namespace parlo {

void* allocate(std::size_t size) noexcept
{
    last = size;
    total += std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t(15));
    if (++count == fail_at)
        return nullptr;
    return std::malloc(size);
}

}  // namespace parlo

namespace parlo_test {

void fail_allocation(int nth)
{
    count = 0;
    total = 0;
    fail_at = nth;
}

int allocations()
{
    return count;
}

std::size_t last_size()
{
    return last;
}

std::size_t heap_charged()
{
    return total;
}

long heap_in_use()
{
    // Blocks parked in glibc's per-thread cache still count as in use, so the figure is only
    // exact when the test runs with that cache off (CTest sets the tunable).
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (!tunables || !std::strstr(tunables, "glibc.malloc.tcache_count=0"))
        return -1;
    struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);   // large blocks are mapped apart
}

}  // namespace parlo_test
