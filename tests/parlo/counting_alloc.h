// tests/parlo/counting_alloc.h: control over the library's heap door in the unit tests, which
// link counting_alloc.cpp in place of the library's plain malloc door.
#ifndef PARLO_TEST_COUNTING_ALLOC_H
#define PARLO_TEST_COUNTING_ALLOC_H

#include <cstddef>

namespace parlo_test {

// Restarts the count of allocations; the `nth` one from now (1 for the next) fails, 0 for none.
void fail_allocation(int nth);

// Allocations asked for since the last fail_allocation, the failed one included.
int allocations();

// The size asked for by the last allocation.
std::size_t last_size();

// What the allocations since the last fail_allocation take from the C heap, each counted as
// glibc's malloc sizes it (the size and an 8-byte header in steps of 16 bytes, 32 at least):
// what a load could hold at its peak, were nothing given back before the end.
std::size_t heap_charged();

// Bytes the C heap holds for the program now; 0 where the sanitizers own the heap (they report
// leaks themselves at exit) and -1 where the figure would not be exact.
long heap_in_use();

}  // namespace parlo_test

#endif
