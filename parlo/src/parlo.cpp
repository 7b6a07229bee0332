// parlo/src/parlo.cpp: catalog search through NLSPATH, loading of a .18c file, lookup, release.
// The string helpers live in i18nutil; the heap is reached only through parlo::allocate.
#include "parlo.h"

#include <algorithm>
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
#include "i18nutil.h"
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

// The handle given out is the first member of a Catalog, so the two pointers convert. A lookup
// scans one byte per key, a hash of the key's first eight bytes, many keys at a time, and
// looks further only where that byte matches: at the head as one number, then at the rest.
struct Catalog {
    i18n pub;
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

// Expands one NLSPATH element in a single pass: %N gives `name` and ".18c", %L the current
// locale's name, '%' before any other character gives that character, a final '%' nothing.
// The element is cut into pieces in place; nullptr when memory ran out.
char* expand_element(char* elem, const char* name)
{
    StringPtr path(__parlo_strdup(""), std::free);
    char* run = elem;                               // literal text not yet appended
    for (char* p = elem; path; ++p) {
        if (*p != '%' && *p != '\0')
            continue;
        char c = *p;
        *p = '\0';
        if (p != run)
            path.reset(__parlo_concat(path.get(), run));
        if (!path || c == '\0' || p[1] == '\0')
            break;
        ++p;                                        // the character after '%'
        if (*p == 'N') {
            path.reset(__parlo_concat3(path.get(), name, ".18c"));
            run = p + 1;
        } else if (*p == 'L') {
            path.reset(__parlo_concat(path.get(), current_locale()));
            run = p + 1;
        } else {
            run = p;                                // stands for itself, '%' included
        }
    }
    return path.release();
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
bool find_catalog(i18n* cat, const char* name)
{
    const char* value = std::getenv("NLSPATH");
    if (!value)
        return false;
    StringPtr copy(__parlo_strdup(value), std::free);   // the environment stays as it is
    if (!copy)
        return false;
    for (char* elem = copy.get();;) {
        char* end = std::strchr(elem, ';');
        if (end)
            *end = '\0';
        StringPtr path(expand_element(elem, name), std::free);
        if (!path)
            return false;                           // out of memory: the open fails as a whole
        Opened opened = open_regular(path.get(), &cat->fp);
        if (opened != Opened::Missing)
            return opened == Opened::File;
        if (!end)
            return false;
        elem = end + 1;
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

// Reads one length-prefixed string into a new NUL-terminated block. A length that does not
// fit before the trailer rejects the file before anything is allocated for it.
char* read_string(RecordReader* in, const char** why)
{
    unsigned char b[kLengthSize];
    if (in->left() < kLengthSize) {
        reject(why, "a record runs past the trailer");
        return nullptr;
    }
    if (!in->take(b, kLengthSize)) {
        reject(why, "the file cannot be read");
        return nullptr;
    }
    std::uint64_t len = little_endian(b);
    if (len > in->left() || len >= SIZE_MAX) {
        reject(why, "a record runs past the trailer");
        return nullptr;
    }
    StringPtr s(static_cast<char*>(parlo::allocate(static_cast<std::size_t>(len) + 1)), std::free);
    if (!s) {
        reject(why, "out of memory");
        return nullptr;
    }
    if (!in->take(s.get(), len)) {
        reject(why, "the file cannot be read");
        return nullptr;
    }
    s.get()[len] = '\0';
    return s.release();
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
    if (entries >= SIZE_MAX / sizeof(char*))
        return reject(why, "out of memory");
    std::size_t slots = static_cast<std::size_t>(entries) + 1;
    // Each array is closed by its NULL slot as soon as it exists: parlo_free walks it.
    cat->pub.handles = static_cast<char**>(parlo::allocate(slots * sizeof(char*)));
    if (!cat->pub.handles)
        return reject(why, "out of memory");
    cat->pub.handles[0] = nullptr;
    cat->pub.index = static_cast<char**>(parlo::allocate(slots * sizeof(char*)));
    if (!cat->pub.index)
        return reject(why, "out of memory");
    cat->pub.index[0] = nullptr;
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

void free_strings(char** strings)
{
    if (!strings)
        return;
    for (char** s = strings; *s; ++s)
        std::free(*s);
    std::free(strings);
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
    if (!read_frame(handle->fp, &entries, &area, why) || !make_arrays(cat, entries, why))
        return false;
    RecordReader in(handle->fp, area);
    if (!in.init())
        return reject(why, "out of memory");
    // Both arrays stay closed by a NULL slot after every record, so a failure half-way
    // leaves a handle that parlo_free can release whole.
    for (std::uint64_t i = 0; i < entries; ++i) {
        StringPtr key(read_string(&in, why), std::free);
        if (!key)
            return false;
        StringPtr value(read_string(&in, why), std::free);
        if (!value)
            return false;
        cat->key_heads[i] = key_head(key.get());
        cat->key_tags[i] = head_tag(cat->key_heads[i]);
        handle->index[i] = key.release();
        handle->handles[i] = value.release();
        handle->index[i + 1] = nullptr;
        handle->handles[i + 1] = nullptr;
        cat->entries = static_cast<std::size_t>(i) + 1;
    }
    return true;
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
    free_strings(i18n->handles);
    free_strings(i18n->index);
    std::free(as_catalog(i18n)->key_heads);
    std::free(as_catalog(i18n)->key_tags);
    std::free(as_catalog(i18n));
}
