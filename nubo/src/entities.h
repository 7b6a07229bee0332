// nubo/src/entities.h: the named character reference table and its longest-prefix lookup.
// The table itself is generated source (entities.cpp); the tokenizer decides what a match means.
#ifndef NUBO_ENTITIES_H
#define NUBO_ENTITIES_H

#include <cstddef>
#include <cstdint>

namespace nubo {

struct NamedReference {
    const char* name;       // without the "&"; ends in ";" unless it is a legacy form
    unsigned char name_length;
    const char* value;      // the replacement characters, UTF-8
    unsigned char value_length;
};

extern const NamedReference kNamedReferences[];
extern const size_t kNamedReferenceCount;
// Entries [kFirstByteStart[b], kFirstByteStart[b + 1]) are the names that begin with byte b.
extern const uint16_t kFirstByteStart[129];
extern const size_t kLongestReferenceName;

/// The longest table name that `text` (of `length` bytes, after the "&") begins with, or
/// nullptr when none does.
const NamedReference* longest_named_reference(const char* text, size_t length);

/// The entry named exactly `name` (of `length` bytes, after the "&"), or nullptr.
const NamedReference* exact_named_reference(const char* name, size_t length);

}  // namespace nubo

#endif
