// nubo/src/tag_parse.cpp: the tokenizer's C entry points, Nubo_Tag_Parse and Nubo_Tag_Attr, and
// the attribute text that the callback sink hands on.
#include "callback_sink.h"

#include <cstring>
#include <string>

#include "encoding.h"
#include "scan.h"

namespace nubo {

// A start tag with its attribute text as written, except that a NUL (which cannot travel in
// the string) becomes U+FFFD, as the tokenizer reads it anyway.
void CallbackSink::attributes(const Tag& tag)
{
    attributes_.clear();
    const char* p = input_ + tag.raw_begin;
    const char* end = input_ + tag.raw_end;
    if (!tag.raw_nul) {
        scan::append_short(&attributes_, p, end - p, input_ + length_);
    } else {
        while (p < end) {
            const char* nul = static_cast<const char*>(std::memchr(p, 0, end - p));
            const char* stop = nul ? nul : end;
            attributes_.append(p, stop - p);
            if (!nul)
                break;
            attributes_.append(kReplacementCharacter);
            p = nul + 1;
        }
    }
    tag_(tag.name.c_str(), attributes_.c_str());
}

}  // namespace nubo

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

