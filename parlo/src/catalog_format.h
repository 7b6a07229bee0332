// parlo/src/catalog_format.h: the fixed bytes of a .18c catalog file, for the library that reads
// it and for parlo-mkcat, which writes it: a header (signature, version), length-prefixed key
// and value records, and a trailer holding the entry count.
#ifndef PARLO_CATALOG_FORMAT_H
#define PARLO_CATALOG_FORMAT_H

#include <cstdint>

namespace parlo {

constexpr unsigned char kSignature[4] = {0x7F, '1', '8', 'C'};
constexpr unsigned char kVersion[3] = {0x01, 0x00, 0x00};
constexpr std::uint64_t kHeaderSize = sizeof kSignature + sizeof kVersion;
constexpr std::uint64_t kLengthSize = 8;        // each string's length, little-endian
constexpr std::uint64_t kTrailerSize = 8;       // the entry count, little-endian

}  // namespace parlo

#endif
