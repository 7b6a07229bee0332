// nubo/src/tag_parse.cpp: the tokenizer's C entry points, Nubo_Tag_Parse and Nubo_Tag_Attr.
#include "callback_sink.h"

#include <cstring>
#include <string>

#include "encoding.h"
#include "scan.h"

// Callbacks run before this returns; the strings they get live only during the call.
extern "C" int Nubo_Tag_Parse(const char* bytes, size_t length, Nubo_Tag_Callback tag,
                              Nubo_Text_Callback text) noexcept
{
    if (!bytes || length == 0)
        return 0;                   // an empty document: no tokens
    nubo::CallbackSink sink(bytes, length, tag, text);
    nubo::tokenize_to_callbacks(bytes, length, &sink);
    return 0;
}

// The value lives in a buffer owned by the library, until the next call.
extern "C" const char* Nubo_Tag_Attr(const char* attributes, const char* name) noexcept
{
    if (!attributes || !name)
        return nullptr;
    std::string want(name);
    for (char& ch : want)
        ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 0x20) : ch;
    static std::string value;
    nubo::AttributeIterator it(attributes);
    while (it.next()) {
        if (it.name() == want) {
            value = it.value();
            return value.c_str();
        }
    }
    return nullptr;
}

