// host/response.cpp: the captured response's body and Content-Type value. The body grows in
// place while nobody reads it; a body that a walk holds is never freed nor moved under it:
// growing it copies it to a new buffer, replacing it leaves it to the last walk that holds it.
// Tests: tests/host/fetch.test, and tests/host/bridge.test for bodies replaced and grown during
// a walk.
#include "response.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include <tcl.h>

#include "nubo.h"

namespace {

// nubo stops a transfer whose decoded body would pass NUBO_MAX_BODY and fails the exchange, so
// the buffer never needs more; the limit also keeps every size below what Tcl's allocator
// takes (an unsigned int).
const size_t kMaxBody = NUBO_MAX_BODY;
static_assert(kMaxBody <= UINT_MAX, "Tcl_Alloc takes an unsigned int");
// From this size on the body buffer asks for huge pages.
const size_t kHugeBody = 4 << 20;

char* data = nullptr;               // the body, from Tcl_Alloc; no terminator
size_t datalen = 0;
size_t datacap = 0;                 // bytes allocated for data; those past datalen are no body
char* type_field = nullptr;         // from malloc

// Bodies that walks read, the current one or ones it replaced, with how many walks hold each.
struct Held {
    const char* bytes;
    int readers;
};
std::vector<Held> held;

std::vector<Held>::iterator find_held(const char* bytes)
{
    return std::find_if(held.begin(), held.end(),
                        [bytes](const Held& h) { return h.bytes == bytes; });
}

// A large body is written once into memory never touched before; on 4 KiB pages the faults of
// that first touch cost more than the transfer itself, and huge pages take 512 times fewer.
// Advice changes how the kernel backs memory, never its bytes (nor those of a neighbour in the
// block's first or last page), and a kernel that refuses it leaves the fetch as it was. It
// covers whole pages: advice on the interior alone splits the allocator's mapping, which then
// can no longer grow in place (mremap), so that every later growth would copy the body.
void advise_huge_pages(char* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    long page = sysconf(_SC_PAGESIZE);
    if (size < kHugeBody || page <= 0)
        return;
    uintptr_t mask = static_cast<uintptr_t>(page) - 1;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~mask;
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + mask) & ~mask;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);   // only advice
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

bool response_reserve(size_t more)
{
    if (more > kMaxBody - datalen)
        return false;
    size_t need = datalen + more;
    if (need <= datacap)
        return true;
    size_t cap = std::max<size_t>(need, std::min<size_t>(kMaxBody, datacap * 2 + 4096));
    if (data && find_held(data) != held.end()) {   // a walk reads it in place: a new buffer
        char* fresh = Tcl_Alloc(static_cast<unsigned>(cap));
        std::memcpy(fresh, data, datalen);
        size_t len = datalen;
        response_drop();
        data = fresh;
        datalen = len;
    } else if (data) {
        data = Tcl_Realloc(data, static_cast<unsigned>(cap));
    } else {
        data = Tcl_Alloc(static_cast<unsigned>(cap));
    }
    datacap = cap;
    advise_huge_pages(data, cap);
    return true;
}

void response_append(const char* bytes, size_t n)
{
    std::memcpy(data + datalen, bytes, n);
    datalen += n;
}

void response_replace(const char* bytes, size_t n)
{
    response_drop();
    datacap = std::max<size_t>(n, 1);
    data = Tcl_Alloc(static_cast<unsigned>(datacap));
    std::memcpy(data, bytes, n);
    datalen = n;
}

void response_drop()
{
    if (!data)
        return;
    if (find_held(data) == held.end())
        Tcl_Free(data);             // else the last walk that holds it frees it
    data = nullptr;
    datalen = 0;
    datacap = 0;
}

const char* response_hold(size_t* length)
{
    *length = datalen;
    if (!data)
        return nullptr;
    auto it = find_held(data);
    if (it != held.end())
        ++it->readers;
    else
        held.push_back(Held{data, 1});
    return data;
}

void response_let_go(const char* bytes)
{
    auto it = find_held(bytes);
    if (it == held.end() || --it->readers > 0)
        return;
    held.erase(it);
    if (bytes != data)
        Tcl_Free(const_cast<char*>(bytes));
}

const char* response_type_field()
{
    return type_field;
}

void response_set_type_field(const char* value)
{
    std::free(type_field);
    type_field = value ? __Nubo_Strdup(value) : nullptr;
}
