// tests/nubo/encoding_check.h: what the decoder's tests and its fuzz target check against:
// the Encoding Standard's names, a strict UTF-8 check written apart from the decoder's own, and
// the decoder's output as a string, with bytes shown in hex for a failure's message.
#ifndef TESTS_NUBO_ENCODING_CHECK_H
#define TESTS_NUBO_ENCODING_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nubo.h"

// Every encoding's name: each must decode.
inline constexpr const char* kEncodingNames[] = {
    "UTF-8", "IBM866", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10", "ISO-8859-13", "ISO-8859-14",
    "ISO-8859-15", "ISO-8859-16", "KOI8-R", "KOI8-U", "macintosh", "windows-874",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030", "Big5", "EUC-JP", "ISO-2022-JP", "Shift_JIS", "EUC-KR", "replacement",
    "UTF-16BE", "UTF-16LE", "x-user-defined",
};

// Whether the n bytes at s are UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
inline bool valid_utf8(const unsigned char* s, size_t n)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2
                    : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        if (!more || i + more >= n)
            return false;
        uint32_t cp = b & (0x7F >> (more + 1));
        for (size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

inline bool valid_utf8(const std::string& s)
{
    return valid_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// The decoded text, or "(null)" when Nubo_Decode gives NULL and "(no NUL)" when it does not end
// its text with one.
inline std::string decode(const std::string& bytes, const char* encoding)
{
    size_t length = 12345;
    char* out = Nubo_Decode(bytes.data(), bytes.size(), encoding, &length);
    if (!out)
        return "(null)";
    std::string text(out, length);
    bool terminated = out[length] == '\0';
    std::free(out);
    return terminated ? text : "(no NUL)";
}

inline std::string hex(const std::string& s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

#endif
