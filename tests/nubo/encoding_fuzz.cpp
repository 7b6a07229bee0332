// tests/nubo/encoding_fuzz.cpp: libFuzzer target for Nubo_Sniff_Encoding and Nubo_Decode.
// The sniffed encoding always decodes; every decoding (in the sniffed encoding, and in one
// that the first byte picks) is valid UTF-8, NUL-terminated, at most three bytes per input
// byte; valid UTF-8 decodes as UTF-8 to itself.
#include "nubo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kEncodings[] = {
    "UTF-8", "IBM866", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10", "ISO-8859-13", "ISO-8859-14",
    "ISO-8859-15", "ISO-8859-16", "KOI8-R", "KOI8-U", "macintosh", "windows-874",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030", "Big5", "EUC-JP", "ISO-2022-JP", "Shift_JIS", "EUC-KR", "replacement",
    "UTF-16BE", "UTF-16LE", "x-user-defined",
};

// A strict UTF-8 check of its own: shortest forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(const unsigned char* s, size_t n)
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

// Decodes and checks; the text (the caller frees it), or NULL when the encoding is unknown.
char* checked_decode(const uint8_t* data, size_t size, const char* encoding, size_t* length)
{
    char* out = Nubo_Decode(reinterpret_cast<const char*>(data), size, encoding, length);
    if (!out)
        std::abort();               // every name here is an encoding
    const unsigned char* text = reinterpret_cast<const unsigned char*>(out);
    if (*length > 3 * size || out[*length] != '\0' || !valid_utf8(text, *length))
        std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int detect = size && (data[0] & 0x80);
    const char* sniffed =
        Nubo_Sniff_Encoding(reinterpret_cast<const char*>(data), size, nullptr, detect);
    size_t length;
    std::free(checked_decode(data, size, sniffed, &length));

    if (size == 0)
        return 0;
    const size_t count = sizeof kEncodings / sizeof kEncodings[0];
    const char* chosen = kEncodings[data[0] % count];
    std::free(checked_decode(data + 1, size - 1, chosen, &length));

    if (valid_utf8(data, size)) {
        char* same = checked_decode(data, size, "UTF-8", &length);
        size_t bom = size >= 3 && !std::memcmp(data, "\xEF\xBB\xBF", 3) ? 3 : 0;
        bool equal = length == size - bom && !std::memcmp(same, data + bom, length);
        std::free(same);
        if (!equal)
            std::abort();
    }
    return 0;
}
