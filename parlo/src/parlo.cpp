// parlo/src/parlo.cpp: catalog search through NLSPATH, loading of a .18c file, lookup, release.
// The heap is reached only through parlo::allocate.
#include "parlo.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "catalog_format.h"
#include "loader.h"

namespace {

using parlo::kHeaderSize;
using parlo::kLengthSize;
using parlo::kSignature;
using parlo::kTrailerSize;
using parlo::kVersion;
constexpr std::uint64_t kRecordMinSize = 2 * kLengthSize;

using CatalogPtr = std::unique_ptr<i18n, void (*)(i18n*)>;
using StringPtr = std::unique_ptr<char, void (*)(void*)>;

// The handle given out is the first member of a Catalog, so the two pointers convert. Every
// key and value lives in the one block `strings`, which the slots of `index` and `handles`
// point into, so that a catalog costs about what its file holds, however small its records.
// A lookup scans one byte per key, a hash of the key's first eight bytes, many keys at a time,
// and looks further only where that byte matches: at the head as one number, then at the rest.
struct Catalog {
    i18n pub;
    char* strings;              // key 0, value 0, key 1, ... each closed by its NUL
    unsigned char* key_tags;    // head_tag(key_heads[i]); padded to whole groups of kGroup
    std::uint64_t* key_heads;   // key_head(index[i]); the padding holds kNoHead
    std::size_t entries;        // the position of the NULL slot
};
static_assert(std::is_standard_layout<Catalog>::value, "Catalog must start with its i18n");
static_assert(offsetof(Catalog, pub) == 0, "Catalog must start with its i18n");

constexpr std::size_t kHeadSize = 8;
constexpr std::size_t kGroup = 8;                   // tags compared as one 64-bit word
constexpr std::size_t kInlineEntries = 32;          // compared in groups before memchr takes over
// No key has this head: its first byte is zero, and a key that starts with NUL is empty.
constexpr std::uint64_t kNoHead = 0xFFULL << 56;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

// The bytes of `s` up to its NUL or its 8th byte, the first in the lowest position, zeros
// after. The top byte is zero exactly when the string is shorter than 8 bytes, and then the
// head is the whole string.
std::uint64_t key_head(const char* s)
{
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < kHeadSize && s[i]; ++i)
        head |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return head;
}

// One byte that mixes all eight bytes of a head (Fibonacci hashing: the top byte of the
// product with 2^64 divided by the golden ratio).
unsigned char head_tag(std::uint64_t head)
{
    return static_cast<unsigned char>((head * 0x9E3779B97F4A7C15ULL) >> 56);
}

// The high bit of every byte of `group` that equals `tag`, and no other bit.
std::uint64_t tag_matches(std::uint64_t group, unsigned char tag)
{
    std::uint64_t x = group ^ (tag * 0x0101010101010101ULL);   // zero where the tag is
    return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}

// The group of eight tags from `tags`, the first in the lowest byte on any machine, so that
// the lowest mark is always the first in file order.
std::uint64_t load_group(const unsigned char* tags)
{
    std::uint64_t group;
    std::memcpy(&group, tags, sizeof group);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    group = __builtin_bswap64(group);
#endif
    return group;
}

// The position in its group of the first byte marked by tag_matches.
std::size_t first_marked(std::uint64_t marks)
{
    return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
}

Catalog* as_catalog(i18n* cat)
{
    return reinterpret_cast<Catalog*>(cat);
}

bool reject(const char** why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

const char* current_locale()
{
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "C";
}

#ifdef PATH_MAX
constexpr std::size_t kPathMax = PATH_MAX;
#else
constexpr std::size_t kPathMax = 4096;
#endif

// What the directives of an NLSPATH element stand for, measured once per search.
struct Directives {
    const char* name;
    std::size_t name_len;
    const char* locale;
    std::size_t locale_len;
};

// Expands the element [elem, end) in a single pass: %N gives the name and ".18c", %L the
// locale's name, '%' before any other character gives that character, a final '%' nothing.
// Returns the path's length, writing the path to `out` when it is given; kPathMax as soon as
// the path reaches kPathMax bytes, a name that no file can have, so that an element that would
// expand without end is given up after a few kilobytes.
std::size_t expand_element(const char* elem, const char* end, const Directives& d, char* out)
{
    std::size_t len = 0;
    auto append = [&](const char* s, std::size_t n) {
        if (n >= kPathMax - len)
            return false;
        if (out)
            std::memcpy(out + len, s, n);
        len += n;
        return true;
    };
    for (const char* p = elem; p < end;) {
        const char* pct = static_cast<const char*>(std::memchr(p, '%', end - p));
        if (!append(p, (pct ? pct : end) - p))
            return kPathMax;
        if (!pct || pct + 1 == end)
            break;                                  // a final '%' appends nothing
        bool fits;
        if (pct[1] == 'N')
            fits = append(d.name, d.name_len) && append(".18c", 4);
        else if (pct[1] == 'L')
            fits = append(d.locale, d.locale_len);
        else
            fits = append(pct + 1, 1);              // stands for itself, '%' included
        if (!fits)
            return kPathMax;
        p = pct + 2;
    }
    return len;
}

enum class Opened { Missing, Unusable, File };

// Opens `path` for reading only when it names a regular file. The open itself does not wait
// (a FIFO with no writer would block it for ever), and a FIFO, device or directory is refused
// once opened: it ends the search as a file with the wrong contents would.
Opened open_regular(const char* path, std::FILE** fp)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Opened::Missing;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0
        || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return Opened::Unusable;
    }
    *fp = fdopen(fd, "rb");
    if (!*fp) {
        ::close(fd);
        return Opened::Unusable;
    }
    return Opened::File;
}

// Tries the elements of NLSPATH from left to right; the first path that opens ends the search.
// An element whose path would reach kPathMax bytes is passed over unbuilt: no file has it.
bool find_catalog(i18n* cat, const char* name)
{
    const char* value = std::getenv("NLSPATH");     // read, never changed
    if (!value)
        return false;
    const char* locale = current_locale();
    const Directives d{name, std::strlen(name), locale, std::strlen(locale)};
    for (const char* elem = value;;) {
        const char* semicolon = std::strchr(elem, ';');
        const char* end = semicolon ? semicolon : elem + std::strlen(elem);
        std::size_t len = expand_element(elem, end, d, nullptr);
        if (len < kPathMax) {
            StringPtr path(static_cast<char*>(parlo::allocate(len + 1)), std::free);
            if (!path)
                return false;                       // out of memory: the open fails as a whole
            expand_element(elem, end, d, path.get());
            path.get()[len] = '\0';
            Opened opened = open_regular(path.get(), &cat->fp);
            if (opened != Opened::Missing)
                return opened == Opened::File;
        }
        if (!semicolon)
            return false;
        elem = semicolon + 1;
    }
}

bool read_bytes(std::FILE* fp, void* buf, std::size_t n)
{
    return std::fread(buf, 1, n, fp) == n;
}

std::uint64_t little_endian(const unsigned char* b)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];                        // least significant byte first
    return v;
}

bool read_u64(std::FILE* fp, std::uint64_t* value)
{
    unsigned char b[8];
    if (!read_bytes(fp, b, sizeof b))
        return false;
    *value = little_endian(b);
    return true;
}

// Reads the records area, which ends at the trailer, through one buffer, so that the many
// short fields of a catalog cost a memcpy each rather than a stdio call.
class RecordReader {
public:
    RecordReader(std::FILE* fp, std::uint64_t area) : fp_(fp), unread_(area) {}
    ~RecordReader() { std::free(buf_); }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool init()
    {
        cap_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, unread_ + 1));
        buf_ = static_cast<char*>(parlo::allocate(cap_));
        return buf_ != nullptr;
    }
    std::uint64_t left() const { return (len_ - pos_) + unread_; }   // bytes before the trailer

    // Copies the next `n` bytes, n <= left(); false when the file gives fewer.
    bool take(void* dst, std::uint64_t n)
    {
        char* out = static_cast<char*>(dst);
        while (n > 0) {
            if (pos_ == len_ && !refill())
                return false;
            std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, len_ - pos_));
            std::memcpy(out, buf_ + pos_, k);
            pos_ += k;
            out += k;
            n -= k;
        }
        return true;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    bool refill()
    {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap_, unread_));
        if (want == 0 || !read_bytes(fp_, buf_, want))
            return false;
        unread_ -= want;
        pos_ = 0;
        len_ = want;
        return true;
    }

    std::FILE* fp_;
    std::uint64_t unread_;          // records area not yet in the buffer
    char* buf_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// Copies the next length-prefixed string to `dst`, which has `room` bytes, and closes it with a
// NUL (a NUL inside it ends it early, as C strings go); *taken is what it used of `dst`. A
// length that does not fit before the trailer rejects the file before anything is copied.
bool read_string(RecordReader* in, char* dst, std::size_t room, std::size_t* taken,
                 const char** why)
{
    unsigned char b[kLengthSize];
    if (in->left() < kLengthSize)
        return reject(why, "a record runs past the trailer");
    if (!in->take(b, kLengthSize))
        return reject(why, "the file cannot be read");
    std::uint64_t len = little_endian(b);
    // `room` is short only where the records that are left cannot fit before the trailer.
    if (len > in->left() || len >= room)
        return reject(why, "a record runs past the trailer");
    if (!in->take(dst, len))
        return reject(why, "the file cannot be read");
    dst[len] = '\0';
    *taken = static_cast<std::size_t>(len) + 1;
    return true;
}

// Checks the signature and the version, then finds the file's size and its entry count.
bool read_frame(std::FILE* fp, std::uint64_t* entries, std::uint64_t* area, const char** why)
{
    unsigned char head[sizeof kSignature + sizeof kVersion];
    if (!read_bytes(fp, head, sizeof kSignature)
        || std::memcmp(head, kSignature, sizeof kSignature) != 0)
        return reject(why, "the file does not begin with the catalog signature 7F 31 38 43");
    if (!read_bytes(fp, head + sizeof kSignature, sizeof kVersion)
        || std::memcmp(head + sizeof kSignature, kVersion, sizeof kVersion) != 0)
        return reject(why, "the catalog version is not 01 00 00");
    if (std::fseek(fp, 0, SEEK_END) != 0)
        return reject(why, "the file cannot be read");
    long size = std::ftell(fp);
    if (size < 0)
        return reject(why, "the file cannot be read");
    if (static_cast<std::uint64_t>(size) < kHeaderSize + kTrailerSize)
        return reject(why, "the file is shorter than a header and a trailer (15 bytes)");
    if (std::fseek(fp, size - static_cast<long>(kTrailerSize), SEEK_SET) != 0
        || !read_u64(fp, entries) || std::fseek(fp, kHeaderSize, SEEK_SET) != 0)
        return reject(why, "the file cannot be read");
    *area = static_cast<std::uint64_t>(size) - kHeaderSize - kTrailerSize;
    if (*entries > *area / kRecordMinSize)
        return reject(why, "the entry count is larger than the records the file can hold");
    return true;
}

// Allocates the two string arrays and the key summaries for `entries` records, slot 0 NULL.
bool make_arrays(Catalog* cat, std::uint64_t entries, const char** why)
{
    if (entries >= SIZE_MAX / sizeof(std::uint64_t) - kGroup)
        return reject(why, "out of memory");
    std::size_t slots = static_cast<std::size_t>(entries) + 1;
    // The slots are filled as the records are read, and read only once all of them are.
    cat->pub.handles = static_cast<char**>(parlo::allocate(slots * sizeof(char*)));
    cat->pub.index = cat->pub.handles ? static_cast<char**>(
                         parlo::allocate(slots * sizeof(char*))) : nullptr;
    if (!cat->pub.index)
        return reject(why, "out of memory");
    cat->pub.handles[entries] = nullptr;
    cat->pub.index[entries] = nullptr;
    std::size_t padded = (slots + kGroup - 1) / kGroup * kGroup;
    cat->key_tags = static_cast<unsigned char*>(parlo::allocate(padded));
    cat->key_heads = cat->key_tags ? static_cast<std::uint64_t*>(
                         parlo::allocate(padded * sizeof(std::uint64_t))) : nullptr;
    if (!cat->key_heads)
        return reject(why, "out of memory");
    std::memset(cat->key_tags, 0, padded);
    std::fill(cat->key_heads, cat->key_heads + padded, kNoHead);
    return true;
}

// Reads the keys and values of `entries` records into one block, in file order, and points
// the slots of both arrays at them. Each string keeps its bytes and one NUL, which take 2 of
// each record's 16 bytes of lengths, so a block of the records area less 14 bytes a record
// holds every catalog whose records fit before its trailer.
bool read_records(Catalog* cat, std::uint64_t entries, std::uint64_t area, const char** why)
{
    const std::uint64_t size = area - (kRecordMinSize - 2) * entries;   // entries <= area / 16
    if (size >= SIZE_MAX)
        return reject(why, "out of memory");
    const std::size_t room = static_cast<std::size_t>(size);
    cat->strings = static_cast<char*>(parlo::allocate(room));
    if (!cat->strings)
        return reject(why, "out of memory");
    RecordReader in(cat->pub.fp, area);
    if (!in.init())
        return reject(why, "out of memory");
    std::size_t used = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        char* key = cat->strings + used;
        std::size_t taken = 0;
        if (!read_string(&in, key, room - used, &taken, why))
            return false;
        used += taken;
        char* value = cat->strings + used;
        if (!read_string(&in, value, room - used, &taken, why))
            return false;
        used += taken;
        cat->pub.index[i] = key;
        cat->pub.handles[i] = value;
        cat->key_heads[i] = key_head(key);
        cat->key_tags[i] = head_tag(cat->key_heads[i]);
    }
    cat->entries = static_cast<std::size_t>(entries);
    return true;
}

// Whether the key in slot `i`, whose tag matched, is `key`: the heads are equal and, for a key
// longer than a head, the rest too.
template <bool kLongKey>
bool is_match(const Catalog* cat, std::size_t i, const char* key, std::uint64_t head)
{
    return cat->key_heads[i] == head
           && (!kLongKey || std::strcmp(cat->pub.index[i] + kHeadSize, key + kHeadSize) == 0);
}

// The scan from entry `from` on, where memchr's wide compares find the next equal tag.
template <bool kLongKey>
[[gnu::noinline]] const char* scan_rest(const Catalog* cat, const char* key, std::uint64_t head,
                                        std::size_t from, const char* fallback)
{
    const unsigned char* tags = cat->key_tags;
    const unsigned char* end = tags + cat->entries;
    for (const unsigned char* p = tags + from; p < end; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, head_tag(head), end - p));
        if (!p)
            break;
        if (is_match<kLongKey>(cat, static_cast<std::size_t>(p - tags), key, head))
            return cat->pub.handles[p - tags];
    }
    return fallback;
}

// A linear scan in file order that looks closer only at keys whose tag matches. The first
// groups are compared a word at a time without a call, which is all a small catalog needs;
// the padding after the last key never matches.
template <bool kLongKey>
const char* scan(const Catalog* cat, const char* key, std::uint64_t head, const char* fallback)
{
    const unsigned char tag = head_tag(head);
    std::size_t base = 0;
    for (; base < cat->entries && base < kInlineEntries; base += kGroup) {
        std::uint64_t group = load_group(cat->key_tags + base);
        for (std::uint64_t marks = tag_matches(group, tag); marks; marks &= marks - 1) {
            std::size_t i = base + first_marked(marks);
            if (is_match<kLongKey>(cat, i, key, head))
                return cat->pub.handles[i];         // the stored value itself, never a copy
        }
    }
    if (base < cat->entries)
        return scan_rest<kLongKey>(cat, key, head, base, fallback);
    return fallback;
}

// Out of line, so that its call to strcmp does not cost the short-key scan its registers.
[[gnu::noinline]] const char* scan_long_key(const Catalog* cat, const char* key,
                                             std::uint64_t head, const char* fallback)
{
    return scan<true>(cat, key, head, fallback);
}

}  // namespace

namespace parlo {

i18n* new_handle() noexcept
{
    auto* cat = static_cast<Catalog*>(allocate(sizeof(Catalog)));
    if (!cat)
        return nullptr;
    std::memset(cat, 0, sizeof *cat);
    return &cat->pub;
}

bool load_entries(i18n* handle, const char** why) noexcept
{
    Catalog* cat = as_catalog(handle);
    std::uint64_t entries = 0;
    std::uint64_t area = 0;
    return read_frame(handle->fp, &entries, &area, why) && make_arrays(cat, entries, why)
           && (entries == 0 || read_records(cat, entries, area, why));
}

}  // namespace parlo

extern "C" i18n* parlo_open(const char* name) noexcept
{
    if (!name)
        return nullptr;
    CatalogPtr cat(parlo::new_handle(), parlo_free);
    if (!cat || !find_catalog(cat.get(), name) || !parlo::load_entries(cat.get(), nullptr))
        return nullptr;             // parlo_free has closed and freed what was built
    return cat.release();           // the caller releases it with parlo_free
}

extern "C" const char* parlo_get(i18n* i18n, const char* key, const char* fallback) noexcept
{
    if (!i18n || !i18n->handles || !i18n->index || !key)
        return fallback;
    const std::uint64_t head = key_head(key);
    if (head >> 56)                                 // the key goes on after its head
        return scan_long_key(as_catalog(i18n), key, head, fallback);
    return scan<false>(as_catalog(i18n), key, head, fallback);
}

extern "C" void parlo_free(i18n* i18n) noexcept
{
    if (!i18n)
        return;
    if (i18n->fp)
        std::fclose(i18n->fp);
    std::free(i18n->handles);                       // the strings are all in one block
    std::free(i18n->index);
    std::free(as_catalog(i18n)->strings);
    std::free(as_catalog(i18n)->key_heads);
    std::free(as_catalog(i18n)->key_tags);
    std::free(as_catalog(i18n));
}
