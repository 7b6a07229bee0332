// tests/nubo/encoding_fuzz.cpp: libFuzzer target for Nubo_Sniff_Encoding and Nubo_Decode.
// The sniffed encoding always decodes; every decoding (in the sniffed encoding, and in one
// that the first byte picks) is valid UTF-8, NUL-terminated, at most three bytes per input
// byte; valid UTF-8 decodes as UTF-8 to itself. The first byte picks the encoding from
// kEncodingNames, so every decoder is reached; the seeds decode_*.bin begin with the byte of the
// multi-byte decoder whose sequences and errors they hold.
#include "nubo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "encoding_check.h"

namespace {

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
    const size_t count = sizeof kEncodingNames / sizeof kEncodingNames[0];
    const char* chosen = kEncodingNames[data[0] % count];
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
