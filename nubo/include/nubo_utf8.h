// nubo/include/nubo_utf8.h: one step of the Encoding Standard's UTF-8 decoder (C++ only), which
// nubo's decoder and checks use, and so does a caller that checks or repairs UTF-8 itself.
// Header only: the loops that call it are hot.
#ifndef NUBO_UTF8_H
#define NUBO_UTF8_H

#include <cstddef>
#include <cstdint>

namespace nubo {

struct Utf8Sequence {
    size_t length;
    bool valid;
};

/// The sequence at p (p[0] >= 0x80, n >= 1 bytes left): its length when it is well-formed (no
/// overlong form, no encoded surrogate, nothing past U+10FFFF, nothing cut short); otherwise
/// the length of its maximal subpart, the bytes that one U+FFFD replaces (the lead and the
/// continuation bytes that were still acceptable; the byte after them starts afresh).
inline Utf8Sequence utf8_sequence(const unsigned char* p, size_t n)
{
    unsigned char b = p[0];
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    size_t need;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0)
            lower = 0xA0;               // shorter forms are overlong
        else if (b == 0xED)
            upper = 0x9F;               // above are the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0)
            lower = 0x90;
        else if (b == 0xF4)
            upper = 0x8F;               // above is past U+10FFFF
    } else {
        return {1, false};              // a continuation byte, or a lead that never is one
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= n || p[i] < lower || p[i] > upper)
            return {i, false};
        lower = 0x80;
        upper = 0xBF;
    }
    return {need + 1, true};
}

/// Appends the UTF-8 form of `cp` (below 0x110000; a surrogate code gets the 3-byte form of its
/// own) to `out`, anything with push_back(char).
template <class Out>
inline void utf8_append(Out* out, uint32_t cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace nubo

#endif
