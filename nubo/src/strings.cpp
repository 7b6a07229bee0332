// nubo/src/strings.cpp: the layer's string helpers; every result is a fresh malloc block.
#include "nubo.h"

#include <cstdlib>
#include <cstring>

namespace {

// Measures all parts, then copies them into one block; the exported functions wrap their
// arguments, which must not be null, as a parts array and pass on null when malloc fails.
char* join(const char* const* parts, size_t count) noexcept
{
    // Starts at 1 for the terminator: "ab" and "c" take 4 bytes.
    size_t total = 1;
    for (size_t i = 0; i < count; ++i)
        total += std::strlen(parts[i]);
    char* out = static_cast<char*>(std::malloc(total));
    if (!out)
        return nullptr;
    char* end = out;
    for (size_t i = 0; i < count; ++i) {
        size_t n = std::strlen(parts[i]);
        std::memcpy(end, parts[i], n);
        end += n;
    }
    *end = '\0';
    return out;
}

}  // namespace

extern "C" char* __Nubo_Concat(const char* str1, const char* str2) noexcept
{
    const char* parts[] = {str1, str2};
    return join(parts, 2);
}

extern "C" char* __Nubo_Concat3(const char* str1, const char* str2, const char* str3) noexcept
{
    const char* parts[] = {str1, str2, str3};
    return join(parts, 3);
}

extern "C" char* __Nubo_Strdup(const char* str) noexcept
{
    // The parameter's own address serves as an array of one part.
    return join(&str, 1);
}
