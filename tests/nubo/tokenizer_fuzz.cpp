// tests/nubo/tokenizer_fuzz.cpp: libFuzzer target for Nubo_Tag_Parse and the tokenizer.
// Every start tag's attribute text, read again on its own, gives the attributes read in place;
// the fast lanes give the same tokens as the state machine alone; every callback string is a
// proper NUL-terminated string.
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

// Checks each start tag's attribute text and writes every token down in one string.
class ReadBack : public nubo::TokenSink {
public:
    explicit ReadBack(const char* input) : input_(input) {}
    std::string log;

    void characters(std::string_view run) override
    {
        if (run.empty() || run.data()[run.size()] != '\0')
            std::abort();
        log += "C" + std::to_string(run.size()) + ":" + std::string(run);
    }
    void tag(const nubo::Tag& tag) override
    {
        log += (tag.end ? "E" : "S") + tag.name.str() + (tag.self_closing ? "/" : "") + " " +
               std::to_string(tag.raw_begin) + "-" + std::to_string(tag.raw_end);
        for (const auto& a : tag.attributes)
            log += " " + std::to_string(a.name.size()) + a.name + "=" +
                   std::to_string(a.value.size()) + a.value;
        log += "\n";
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
    void comment(const std::string& data) override { log += "!" + data + "\n"; }
    void doctype(const nubo::Doctype& d) override
    {
        log += "D" + d.name + "|" + d.public_id + "|" + d.system_id + "|" +
               std::to_string(d.has_name + 2 * d.has_public_id + 4 * d.has_system_id +
                              8 * d.force_quirks) + "\n";
    }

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
    std::string logs[2];
    for (int fast = 0; fast < 2; ++fast) {
        ReadBack sink(bytes);
        nubo::Tokenizer tokenizer(bytes, size, &sink);
        tokenizer.set_keep_attributes(true);
        tokenizer.set_fast_paths(fast);
        tokenizer.set_state(start);
        tokenizer.set_last_start_tag("script");
        tokenizer.run();
        logs[fast] = sink.log;
    }
    if (logs[0] != logs[1])
        std::abort();               // the fast lanes took a different road
    return 0;
}
