// tests/nubo/tokenizer_fuzz.cpp: libFuzzer target for Nubo_Tag_Parse and the tokenizer.
// Every start tag's attribute text, read again on its own, gives the attributes read in place;
// every callback string is a proper NUL-terminated string.
#include "nubo.h"
#include "tokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check_tag(const char* name, const char* attributes)
{
    if (!name || !*name || (attributes && !*attributes))
        std::abort();               // a tag always has a name; attribute text is NULL or not ""
    (void)std::strlen(attributes ? attributes : "");
}

void check_text(const char* text)
{
    if (!text || !*text)
        std::abort();               // runs are never empty
}

class ReadBack : public nubo::TokenSink {
public:
    explicit ReadBack(const char* input) : input_(input) {}
    void characters(const std::string& run) override
    {
        if (run.empty())
            std::abort();
    }
    void tag(const nubo::Tag& tag) override
    {
        if (tag.end || tag.raw_begin > tag.raw_end)
            return;
        std::string text(input_ + tag.raw_begin, tag.raw_end - tag.raw_begin);
        nubo::AttributeIterator it(text);
        size_t i = 0;
        for (; it.next(); ++i) {
            if (i >= tag.attributes.size() || it.name() != tag.attributes[i].name ||
                it.value() != tag.attributes[i].value)
                std::abort();
        }
        if (i != tag.attributes.size())
            std::abort();
    }
    void comment(const std::string&) override {}
    void doctype(const nubo::Doctype&) override {}

private:
    const char* input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    Nubo_Tag_Parse(bytes, size, check_tag, check_text);

    // The first byte picks a start state, as the html5lib harness does.
    static const nubo::State kStarts[] = {nubo::State::Data, nubo::State::RCDATA,
                                          nubo::State::RAWTEXT, nubo::State::ScriptData,
                                          nubo::State::PLAINTEXT, nubo::State::CDATASection};
    nubo::State start = size ? kStarts[data[0] % 6] : nubo::State::Data;
    ReadBack sink(bytes);
    nubo::Tokenizer tokenizer(bytes, size, &sink);
    tokenizer.set_keep_attributes(true);
    tokenizer.set_state(start);
    tokenizer.set_last_start_tag("script");
    tokenizer.run();
    return 0;
}
