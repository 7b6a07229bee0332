// parlo/src/alloc.cpp: the library's heap door, plain malloc. The allocation-failure tests
// link a counting door of their own in place of this unit.
#include "alloc.h"

#include <cstdlib>

namespace parlo {

void* allocate(std::size_t size) noexcept
{
    return std::malloc(size);
}

}  // namespace parlo
