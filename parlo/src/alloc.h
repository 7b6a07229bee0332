// parlo/src/alloc.h: the one door through which the library takes memory from the heap.
// Blocks come from malloc and go back with std::free; a test build may link its own door.
#ifndef PARLO_ALLOC_H
#define PARLO_ALLOC_H

#include <cstddef>

namespace parlo {

// A block of `size` bytes from the runtime heap, or nullptr when there is none to give.
void* allocate(std::size_t size) noexcept;

}  // namespace parlo

#endif
