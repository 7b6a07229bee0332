// nubo/src/encoding_indexes.h: the Encoding Standard's index tables, in which the legacy
// decoders of encoding.cpp look code points up. encoding_indexes.cpp holds the data, generated
// by nubo/gen/encoding_indexes.py from the standard's index files.
#ifndef NUBO_ENCODING_INDEXES_H
#define NUBO_ENCODING_INDEXES_H

#include <cstddef>
#include <cstdint>

namespace nubo {

/// A multi-byte index: the code points of the pointers `first` to `first + count - 1`.
template <class CodePoint>
struct PointerIndex {
    const CodePoint* code_points;
    uint32_t first;
    uint32_t count;

    /// The index code point for `pointer`, or 0 when the index has none (no index holds
    /// U+0000).
    uint32_t operator[](uint32_t pointer) const
    {
        uint32_t at = pointer - first;      // a pointer below `first` wraps past `count`
        return at < count ? code_points[at] : 0;
    }
};

/// One entry of index gb18030 ranges: the pointers from `pointer` up to the next entry's map
/// to the code points from `code_point` on.
struct Gb18030Range {
    uint32_t pointer;
    uint32_t code_point;
};

// The single-byte indexes: the code points of bytes 0x80 to 0xFF, 0 where the index has none.
extern const uint16_t kIndexIbm866[128];
extern const uint16_t kIndexIso8859_2[128];
extern const uint16_t kIndexIso8859_3[128];
extern const uint16_t kIndexIso8859_4[128];
extern const uint16_t kIndexIso8859_5[128];
extern const uint16_t kIndexIso8859_6[128];
extern const uint16_t kIndexIso8859_7[128];
extern const uint16_t kIndexIso8859_8[128];
extern const uint16_t kIndexIso8859_10[128];
extern const uint16_t kIndexIso8859_13[128];
extern const uint16_t kIndexIso8859_14[128];
extern const uint16_t kIndexIso8859_15[128];
extern const uint16_t kIndexIso8859_16[128];
extern const uint16_t kIndexKoi8R[128];
extern const uint16_t kIndexKoi8U[128];
extern const uint16_t kIndexMacintosh[128];
extern const uint16_t kIndexWindows874[128];
extern const uint16_t kIndexWindows1250[128];
extern const uint16_t kIndexWindows1251[128];
extern const uint16_t kIndexWindows1252[128];
extern const uint16_t kIndexWindows1253[128];
extern const uint16_t kIndexWindows1254[128];
extern const uint16_t kIndexWindows1255[128];
extern const uint16_t kIndexWindows1256[128];
extern const uint16_t kIndexWindows1257[128];
extern const uint16_t kIndexWindows1258[128];
extern const uint16_t kIndexXMacCyrillic[128];

// The multi-byte indexes. Big5's alone reaches past the Basic Multilingual Plane.
extern const PointerIndex<uint32_t> kIndexBig5;
extern const PointerIndex<uint16_t> kIndexEucKr;
extern const PointerIndex<uint16_t> kIndexGb18030;
extern const PointerIndex<uint16_t> kIndexJis0208;
extern const PointerIndex<uint16_t> kIndexJis0212;

/// index gb18030 ranges, by pointer.
extern const Gb18030Range kIndexGb18030Ranges[];
extern const size_t kIndexGb18030RangeCount;

}  // namespace nubo

#endif
