// nubo/src/callback_sink.h: the sink of Nubo_Tag_Parse, which hands the tokens to the caller's
// C callbacks: tags with their attribute text, text runs. The tokenizer (tokenizer.cpp) is built
// for it and calls it directly, so that the hot path of a plain tag is one inlined stretch.
#ifndef NUBO_CALLBACK_SINK_H
#define NUBO_CALLBACK_SINK_H

#include <cstddef>
#include <string>
#include <string_view>

#include "nubo.h"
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

/// Tokenizes `length` bytes (at least one) into the sink, NUL read as U+FFFD (tokenizer.cpp).
void tokenize_to_callbacks(const char* bytes, size_t length, CallbackSink* sink);

}  // namespace nubo

#endif
