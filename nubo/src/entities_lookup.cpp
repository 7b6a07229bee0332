// nubo/src/entities_lookup.cpp: lookups in the named character reference table. The table is
// sorted by name, so for the longest prefix each further character narrows one contiguous
// range; the exact lookup of a whole name goes through a hash index instead.
#include "entities.h"

#include <cstdint>

namespace nubo {

namespace {

// For the exact lookup of a whole name (the common "&name;" in text): an open-addressed hash
// table over the names, built once, at most half full, so that a probe ends after a step or two.
constexpr size_t kSlots = 8192;

uint32_t name_hash(const char* s, size_t n)      // FNV-1a
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
    return h;
}

struct NameIndex {
    uint16_t slots[kSlots] = {};    // an entry's index + 1; 0 is free
    bool complete = kNamedReferenceCount * 2 <= kSlots;   // the standard's table has 2,231
    NameIndex()
    {
        for (size_t i = 0; complete && i < kNamedReferenceCount; ++i) {
            const NamedReference& r = kNamedReferences[i];
            uint32_t h = name_hash(r.name, r.name_length);
            while (slots[h & (kSlots - 1)] != 0)
                ++h;
            slots[h & (kSlots - 1)] = static_cast<uint16_t>(i + 1);
        }
    }
};

bool same_name(const NamedReference& r, const char* name, size_t length)
{
    if (r.name_length != length)
        return false;
    for (size_t i = 0; i < length; ++i) {     // names are short: no call to memcmp
        if (r.name[i] != name[i])
            return false;
    }
    return true;
}

const NamedReference* scan_lookup(const char* name, size_t length)
{
    for (size_t i = 0; i < kNamedReferenceCount; ++i) {
        if (same_name(kNamedReferences[i], name, length))
            return &kNamedReferences[i];
    }
    return nullptr;
}

const NameIndex& name_index()
{
    static const NameIndex index;
    return index;
}

}  // namespace

const NamedReference* longest_named_reference(const char* text, size_t length)
{
    if (length == 0 || static_cast<unsigned char>(text[0]) >= 128)
        return nullptr;
    unsigned char first = static_cast<unsigned char>(text[0]);
    size_t lo = kFirstByteStart[first];
    size_t hi = kFirstByteStart[first + 1];
    const NamedReference* best = nullptr;
    // Every name is at least two bytes long: the first byte alone never matches.
    for (size_t k = 1; k < length && k < kLongestReferenceName && lo < hi; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        // Within [lo, hi) every name shares the first k bytes, so byte k orders the range;
        // a name of exactly k bytes counts as the smallest byte.
        auto byte_at = [k](size_t i) -> unsigned {
            const NamedReference& r = kNamedReferences[i];
            return r.name_length > k ? static_cast<unsigned char>(r.name[k]) : 0u;
        };
        size_t a = lo, b = hi;
        while (a < b) {
            size_t mid = a + (b - a) / 2;
            if (byte_at(mid) < c)
                a = mid + 1;
            else
                b = mid;
        }
        size_t range_start = a;
        b = hi;
        while (a < b) {
            size_t mid = a + (b - a) / 2;
            if (byte_at(mid) <= c)
                a = mid + 1;
            else
                b = mid;
        }
        lo = range_start;
        hi = a;
        if (lo < hi && kNamedReferences[lo].name_length == k + 1)
            best = &kNamedReferences[lo];
    }
    return best;
}

const NamedReference* exact_named_reference(const char* name, size_t length)
{
    const NameIndex& index = name_index();
    if (!index.complete)            // a table too large for the index: a plain scan
        return scan_lookup(name, length);
    for (uint32_t h = name_hash(name, length);; ++h) {
        uint16_t slot = index.slots[h & (kSlots - 1)];
        if (slot == 0)
            return nullptr;
        if (same_name(kNamedReferences[slot - 1], name, length))
            return &kNamedReferences[slot - 1];
    }
}

}  // namespace nubo
