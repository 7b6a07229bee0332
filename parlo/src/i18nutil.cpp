// parlo/src/i18nutil.cpp: the string helpers behind the catalog search. Each result is a new
// heap block that the caller releases with free; NULL tells that memory ran out.
#include "i18nutil.h"

#include <cstdlib>
#include <cstring>

#include "alloc.h"

extern "C" char* __parlo_concat(const char* str1, const char* str2) noexcept
{
    std::size_t len1 = std::strlen(str1);
    std::size_t len2 = std::strlen(str2);
    char* out = static_cast<char*>(parlo::allocate(len1 + len2 + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, str1, len1);
    std::memcpy(out + len1, str2, len2);
    out[len1 + len2] = '\0';
    return out;
}

extern "C" char* __parlo_concat3(const char* str1, const char* str2, const char* str3) noexcept
{
    char* head = __parlo_concat(str1, str2);
    if (!head)
        return nullptr;
    char* out = __parlo_concat(head, str3);
    std::free(head);
    return out;
}

extern "C" char* __parlo_strdup(const char* str) noexcept
{
    std::size_t len = std::strlen(str);
    char* out = static_cast<char*>(parlo::allocate(len + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, str, len + 1);
    return out;
}
