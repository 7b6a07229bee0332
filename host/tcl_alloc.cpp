// host/tcl_alloc.cpp: the memory of Tcl and Tk's blocks (Tcl_Alloc, ckalloc), in place of Tcl's
// own allocator. Tests: tests/host/tcl_alloc_test.cpp.
//
// Tcl's threaded build hands out its blocks from per-thread lists that spill over into a
// shared list, which it walks block by block under a lock each time it moves blocks between
// the two, and each list gives back the block freed last first. A page of 290,000 canvas items
// frees over a million blocks when the next page replaces it; the next page took them back
// through those walks, over memory long gone from the caches, and in an order that the reloads
// scrambled: page 08 of the corpus loaded ten times, the tenth load took 1.2 to 1.3 times the
// first and a scroll step after it 1.2 to 1.5 times, as the canvas's redraw visits every item
// in the order they were made. Here a class's freed blocks wait in a queue, in the order they
// were freed, and are handed out in that order, with no other list and no lock: a page deleted
// item by item, as the canvas deletes, gives its blocks to the next page in the order the items
// were made, so that a page's items lie as the first page's did. Only the last few blocks freed
// of each class are kept at hand, last first, as a block that a command frees is often the next
// one of its size that it asks for (the strings and lists made and dropped for every token).
//
// libtcl calls TclpAlloc, TclpFree and TclpRealloc through its procedure linkage table: the
// program's own definitions below take their place for the whole process, from before the
// first block Tcl makes, and every block of these three is made and freed here. (Tcl's objects,
// Tcl_Obj, keep Tcl's own lists, which these three do not serve.)
//
// A block has a header of 16 bytes (its size class; for a large block its whole size) and
// keeps the 16-byte alignment of malloc. Blocks of up to 1 KiB, header included (canvas items,
// their tags and layouts, most texts and values), are made in steps of 16 bytes; each class is
// cut in turn from chunks of its own, so that the blocks of one size lie together. Larger
// blocks come from malloc and go back to it, where freed memory joins its neighbours and serves
// any size: a page of long runs (their pieces' texts of 1.5 KiB) after a page of a million
// links peaked at 1,476 MiB when classes went up to 16 KiB, and at 1,347 MiB so (1,638 MiB with
// Tcl's own allocator). Chunks are never given back, as Tcl's own allocator never gives its
// small blocks back either; nor does a class take blocks of another. Each thread has its own
// lists (thread_local, constant-initialized: usable before any constructor runs); a block freed by
// another thread than its maker's joins the freeing thread's lists. The free blocks of a
// thread that ends stay with the process, unused (Tcl's threads here are its notifier's).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeader = 16;
constexpr size_t kStepMax = 1024;               // sizes in 16-byte steps up to here
constexpr unsigned kSteps = kStepMax / 16;      // classes 1 to 64; 0 for malloc's
constexpr unsigned kClasses = kSteps + 1;
constexpr size_t kChunkMin = 64 * 1024;
constexpr unsigned kHot = 16;                   // the blocks of a class kept at hand

struct Header {
    uint32_t size_class;        // 0: a large block, from malloc
    uint32_t unused;
    union {
        size_t large_size;      // a large block: its size, header included
        Header* next;           // a free block: the next one of its list
    };
};
static_assert(sizeof(Header) == kHeader, "the header keeps malloc's alignment");

// A class's free blocks: the last few freed at hand (hot, the last one first), the rest in a
// queue, in the order they were freed, which the class hands out before it cuts new blocks.
struct Pool {
    Header* hot[kClasses][kHot];
    unsigned hot_count[kClasses];
    Header* head[kClasses];     // the queue's oldest block, handed out next
    Header* tail[kClasses];
    char* next[kClasses];       // where the next new block of the class is cut
    char* end[kClasses];        // the end of the class's chunk
};
thread_local Pool pool;

// Every chunk, whichever thread cut it, on one list: the process keeps them all, also those of
// a thread that has ended, whose lists end with it.
struct alignas(16) Chunk {
    Chunk* next;
};
std::atomic<Chunk*> chunks{nullptr};

// A new chunk of `bytes` usable bytes (16-aligned), or null.
char* new_chunk(size_t bytes)
{
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + bytes));
    if (!chunk)
        return nullptr;
    chunk->next = chunks.load(std::memory_order_relaxed);
    while (!chunks.compare_exchange_weak(chunk->next, chunk, std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
    return reinterpret_cast<char*>(chunk + 1);
}

// The class of a block of `total` bytes, header included; 0 when it is large.
inline unsigned class_of(size_t total)
{
    if (total <= kStepMax)
        return static_cast<unsigned>((total + 15) / 16);
    return 0;
}

inline size_t class_size(unsigned size_class)
{
    return size_t{size_class} * 16;
}

inline char* payload(Header* header)
{
    return reinterpret_cast<char*>(header) + kHeader;
}

inline Header* header_of(char* block)
{
    return reinterpret_cast<Header*>(block - kHeader);
}

// The usable bytes of a block.
inline size_t capacity(const Header* header)
{
    return (header->size_class ? class_size(header->size_class) : header->large_size) - kHeader;
}

char* allocate(size_t bytes)
{
    size_t total = bytes + kHeader;
    unsigned size_class = class_of(total);
    Header* header;
    if (size_class == 0) {
        header = static_cast<Header*>(std::malloc(total));
        if (!header)
            return nullptr;
        header->size_class = 0;
        header->large_size = total;
        return payload(header);
    }
    Pool& p = pool;
    if (p.hot_count[size_class])
        return payload(p.hot[size_class][--p.hot_count[size_class]]);
    if ((header = p.head[size_class])) {
        p.head[size_class] = header->next;
        if (!header->next)
            p.tail[size_class] = nullptr;
        return payload(header);
    }
    size_t size = class_size(size_class);
    if (!p.next[size_class] || size > static_cast<size_t>(p.end[size_class] - p.next[size_class])) {
        size_t chunk = size * 16 > kChunkMin ? size * 16 : kChunkMin;
        char* memory = new_chunk(chunk);
        if (!memory)
            return nullptr;
        p.next[size_class] = memory;
        p.end[size_class] = memory + chunk;
    }
    header = reinterpret_cast<Header*>(p.next[size_class]);
    p.next[size_class] += size;
    header->size_class = size_class;
    return payload(header);
}

void release(char* block)
{
    if (!block)
        return;
    Header* header = header_of(block);
    if (header->size_class == 0) {
        std::free(header);
        return;
    }
    Pool& p = pool;
    unsigned size_class = header->size_class;
    if (p.hot_count[size_class] < kHot) {
        p.hot[size_class][p.hot_count[size_class]++] = header;
        return;
    }
    header->next = nullptr;
    if (p.tail[size_class])
        p.tail[size_class]->next = header;
    else
        p.head[size_class] = header;
    p.tail[size_class] = header;
}

char* reallocate(char* block, size_t bytes)
{
    if (!block)
        return allocate(bytes);
    Header* header = header_of(block);
    unsigned size_class = class_of(bytes + kHeader);
    if (header->size_class != 0 && size_class == header->size_class)
        return block;
    if (header->size_class == 0 && size_class == 0) {
        auto* moved = static_cast<Header*>(std::realloc(header, bytes + kHeader));
        if (!moved)
            return nullptr;
        moved->large_size = bytes + kHeader;
        return payload(moved);
    }
    char* copy = allocate(bytes);
    if (!copy)
        return nullptr;         // the block stays as it was, as realloc leaves it
    size_t kept = capacity(header);
    std::memcpy(copy, block, kept < bytes ? kept : bytes);
    release(block);
    return copy;
}

}  // namespace

// Tcl's declarations (tclInt.h): char *TclpAlloc(unsigned int), void TclpFree(char *),
// char *TclpRealloc(char *, unsigned int).
extern "C" {

__attribute__((visibility("default"))) char* TclpAlloc(unsigned int bytes)
{
    return allocate(bytes);
}

__attribute__((visibility("default"))) void TclpFree(char* block)
{
    release(block);
}

__attribute__((visibility("default"))) char* TclpRealloc(char* block, unsigned int bytes)
{
    return reallocate(block, bytes);
}

}  // extern "C"
