// nubo/src/entities_lookup.cpp: longest-prefix search in the named character reference table.
// The table is sorted by name, so each further character narrows one contiguous range.
#include "entities.h"

#include <algorithm>
#include <string_view>

namespace nubo {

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
        size_t first = a;
        b = hi;
        while (a < b) {
            size_t mid = a + (b - a) / 2;
            if (byte_at(mid) <= c)
                a = mid + 1;
            else
                b = mid;
        }
        lo = first;
        hi = a;
        if (lo < hi && kNamedReferences[lo].name_length == k + 1)
            best = &kNamedReferences[lo];
    }
    return best;
}

const NamedReference* exact_named_reference(const char* name, size_t length)
{
    if (length == 0 || static_cast<unsigned char>(name[0]) >= 128)
        return nullptr;
    std::string_view want(name, length);
    unsigned char first = static_cast<unsigned char>(name[0]);
    const NamedReference* lo = kNamedReferences + kFirstByteStart[first];
    const NamedReference* hi = kNamedReferences + kFirstByteStart[first + 1];
    // All names in [lo, hi) share the first byte: compare from the second on, byte by byte
    // (names are short, and most probes differ at once).
    const NamedReference* hit =
        std::lower_bound(lo, hi, want, [](const NamedReference& r, std::string_view w) {
            size_t n = std::min<size_t>(r.name_length, w.size());
            for (size_t i = 1; i < n; ++i) {
                if (r.name[i] != w[i])
                    return static_cast<unsigned char>(r.name[i]) <
                           static_cast<unsigned char>(w[i]);
            }
            return r.name_length < w.size();
        });
    if (hit == hi || std::string_view(hit->name, hit->name_length) != want)
        return nullptr;
    return hit;
}

}  // namespace nubo
