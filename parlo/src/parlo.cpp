// parlo/src/parlo.cpp: catalog search through NLSPATH, loading of a .18c file, lookup, release.
// The string helpers live in i18nutil; the heap is reached only through parlo::allocate.
#include "parlo.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "alloc.h"
#include "i18nutil.h"
#include "loader.h"

namespace {

constexpr unsigned char kSignature[4] = {0x7F, '1', '8', 'C'};
constexpr unsigned char kVersion[3] = {0x01, 0x00, 0x00};
constexpr std::uint64_t kHeaderSize = 7;
constexpr std::uint64_t kTrailerSize = 8;
constexpr std::uint64_t kLengthSize = 8;
constexpr std::uint64_t kRecordMinSize = 2 * kLengthSize;

using CatalogPtr = std::unique_ptr<i18n, void (*)(i18n*)>;
using StringPtr = std::unique_ptr<char, void (*)(void*)>;

// The handle given out is the first member of a Catalog, so the two pointers convert. The key
// lengths let a lookup skip most stored keys without touching their bytes.
struct Catalog {
    i18n pub;
    std::size_t* key_lengths;   // strlen of index[i], for every slot before the NULL one
};
static_assert(std::is_standard_layout<Catalog>::value, "Catalog must start with its i18n");
static_assert(offsetof(Catalog, pub) == 0, "Catalog must start with its i18n");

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
        cat->fp = std::fopen(path.get(), "rb");
        if (cat->fp)
            return true;
        if (!end)
            return false;
        elem = end + 1;
    }
}

bool read_bytes(std::FILE* fp, void* buf, std::size_t n)
{
    return std::fread(buf, 1, n, fp) == n;
}

bool read_u64(std::FILE* fp, std::uint64_t* value)
{
    unsigned char b[8];
    if (!read_bytes(fp, b, sizeof b))
        return false;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];                        // least significant byte first
    *value = v;
    return true;
}

// Reads one length-prefixed string into a new NUL-terminated block. `room` is what is left
// before the trailer; a length that does not fit there rejects the file before any allocation.
char* read_string(std::FILE* fp, std::uint64_t* room, const char** why)
{
    std::uint64_t len;
    if (*room < kLengthSize || !read_u64(fp, &len)) {
        reject(why, "a record runs past the trailer");
        return nullptr;
    }
    *room -= kLengthSize;
    if (len > *room || len >= SIZE_MAX) {
        reject(why, "a record runs past the trailer");
        return nullptr;
    }
    StringPtr s(static_cast<char*>(parlo::allocate(static_cast<std::size_t>(len) + 1)), std::free);
    if (!s) {
        reject(why, "out of memory");
        return nullptr;
    }
    if (!read_bytes(fp, s.get(), static_cast<std::size_t>(len))) {
        reject(why, "the file cannot be read");
        return nullptr;
    }
    s.get()[len] = '\0';
    *room -= len;
    return s.release();
}

// Checks the signature and the version, then finds the file's size and its entry count.
bool read_frame(std::FILE* fp, std::uint64_t* entries, std::uint64_t* room, const char** why)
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
    *room = static_cast<std::uint64_t>(size) - kHeaderSize - kTrailerSize;
    if (*entries > *room / kRecordMinSize)
        return reject(why, "the entry count is larger than the records the file can hold");
    return true;
}

// Allocates the two string arrays and the key lengths for `entries` records, slot 0 NULL.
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
    cat->key_lengths = static_cast<std::size_t*>(parlo::allocate(slots * sizeof(std::size_t)));
    if (!cat->key_lengths)
        return reject(why, "out of memory");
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
    std::uint64_t room = 0;
    if (!read_frame(handle->fp, &entries, &room, why) || !make_arrays(cat, entries, why))
        return false;
    // Both arrays stay closed by a NULL slot after every record, so a failure half-way
    // leaves a handle that parlo_free can release whole.
    for (std::uint64_t i = 0; i < entries; ++i) {
        StringPtr key(read_string(handle->fp, &room, why), std::free);
        if (!key)
            return false;
        StringPtr value(read_string(handle->fp, &room, why), std::free);
        if (!value)
            return false;
        cat->key_lengths[i] = std::strlen(key.get());
        handle->index[i] = key.release();
        handle->handles[i] = value.release();
        handle->index[i + 1] = nullptr;
        handle->handles[i + 1] = nullptr;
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
    const std::size_t* lengths = as_catalog(i18n)->key_lengths;
    std::size_t len = std::strlen(key);
    char* const* index = i18n->index;
    for (std::size_t i = 0; index[i]; ++i) {
        if (lengths[i] == len && std::memcmp(index[i], key, len) == 0)
            return i18n->handles[i];    // the first match in file order, never a copy
    }
    return fallback;
}

extern "C" void parlo_free(i18n* i18n) noexcept
{
    if (!i18n)
        return;
    if (i18n->fp)
        std::fclose(i18n->fp);
    free_strings(i18n->handles);
    free_strings(i18n->index);
    std::free(as_catalog(i18n)->key_lengths);
    std::free(as_catalog(i18n));
}
