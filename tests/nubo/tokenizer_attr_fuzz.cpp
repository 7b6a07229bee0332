// tests/nubo/tokenizer_attr_fuzz.cpp: libFuzzer target for Nubo_Tag_Attr. The input is a name,
// a newline, then the attribute text. Every attribute the iterator finds is found again by
// Nubo_Tag_Attr under its upper-cased name, with the value of its first occurrence.
#include "nubo.h"
#include "tokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string name = input.substr(0, newline);
    std::string text = newline == std::string::npos ? "" : input.substr(newline + 1);
    name = name.c_str();            // as far as a C string reaches
    text = text.c_str();

    const char* value = Nubo_Tag_Attr(text.c_str(), name.c_str());
    if (value)
        (void)std::strlen(value);

    std::set<std::string> seen;
    nubo::AttributeIterator it(text);
    while (it.next()) {
        std::string upper = it.name();
        for (char& c : upper) {
            if (c >= 'A' && c <= 'Z')
                std::abort();       // names come out lower-cased
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 0x20);
        }
        if (!seen.insert(it.name()).second)
            std::abort();           // duplicates are dropped
        if (it.name().find('\0') != std::string::npos)
            continue;               // not reachable through a C string name
        const char* found = Nubo_Tag_Attr(text.c_str(), upper.c_str());
        if (!found || it.value() != found)
            std::abort();
    }
    return 0;
}
