// nubo/src/callback_sink.h: the sink of Nubo_Tag_Parse, which hands the tokens to the caller's
// C callbacks: tags with their attribute text, text runs. The tokenizer (tokenizer.cpp) is built
// for it and calls it directly, so that the hot path of a plain tag is one inlined stretch.
#ifndef NUBO_CALLBACK_SINK_H
#define NUBO_CALLBACK_SINK_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "encoding.h"
#include "nubo.h"
#include "scan.h"
#include "tokenizer.h"

namespace nubo {

class CallbackSink {
public:
    CallbackSink(const char* input, size_t length, Nubo_Tag_Callback tag,
                 Nubo_Text_Callback text)
        : input_(input), length_(length), tag_(tag), text_(text)
    {
    }
    void characters(std::string_view run)
    {
        if (text_)
            text_(run.data());      // the tokenizer keeps a NUL after the run
    }
    [[gnu::always_inline]] inline void tag(const Tag& tag);
    void comment(const std::string&) {}
    void doctype(const Doctype&) {}
    void attributes(const Tag& tag);

private:
    const char* input_;
    size_t length_;
    Nubo_Tag_Callback tag_;
    Nubo_Text_Callback text_;
    Buffer attributes_;
};

void CallbackSink::tag(const Tag& tag)
{
    if (!tag_)
        return;
    if (tag.end)                    // an end tag's attributes are dropped
        tag_(tag.name.prefixed('/'), nullptr);
    else if (tag.raw_begin == tag.raw_end)
        tag_(tag.name.c_str(), nullptr);
    else
        attributes(tag);
}

// A start tag with its attribute text as written, except that a NUL (which cannot travel in
// the string) becomes U+FFFD, as the tokenizer reads it anyway.
inline void CallbackSink::attributes(const Tag& tag)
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

/// Tokenizes `length` bytes (at least one) into the sink, NUL read as U+FFFD (tokenizer.cpp).
void tokenize_to_callbacks(const char* bytes, size_t length, CallbackSink* sink);

}  // namespace nubo

#endif
