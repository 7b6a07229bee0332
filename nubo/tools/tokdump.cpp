// nubo/tools/tokdump.cpp: nubo-tokdump prints the tokens of the document on standard input,
// one html5lib-style JSON array a line. TOK_STATE names the state to start in (an html5lib
// state name) and TOK_LAST_START_TAG the last start tag before the input.
#include "tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A JSON string: the bytes as they are, except quotes, backslashes and control characters.
void put_string(std::string* out, std::string_view s)
{
    out->push_back('"');
    for (unsigned char b : s) {
        if (b == '"' || b == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(b));
        } else if (b < 0x20 || b == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", b);
            out->append(buf);
        } else {
            out->push_back(static_cast<char>(b));
        }
    }
    out->push_back('"');
}

void put_optional(std::string* out, bool present, const std::string& s)
{
    if (present)
        put_string(out, s);
    else
        out->append("null");
}

class PrintSink : public nubo::TokenSink {
public:
    void characters(std::string_view run) override
    {
        line_ = "[\"Character\", ";
        put_string(&line_, run);
        finish();
    }
    void tag(const nubo::Tag& tag) override
    {
        line_ = tag.end ? "[\"EndTag\", " : "[\"StartTag\", ";
        put_string(&line_, tag.name);
        if (!tag.end) {
            line_.append(", {");
            for (size_t i = 0; i < tag.attributes.size(); ++i) {
                if (i)
                    line_.append(", ");
                put_string(&line_, tag.attributes[i].name);
                line_.append(": ");
                put_string(&line_, tag.attributes[i].value);
            }
            line_.append("}");
            if (tag.self_closing)
                line_.append(", true");
        }
        finish();
    }
    void comment(const std::string& data) override
    {
        line_ = "[\"Comment\", ";
        put_string(&line_, data);
        finish();
    }
    void doctype(const nubo::Doctype& d) override
    {
        line_ = "[\"DOCTYPE\", ";
        put_optional(&line_, d.has_name, d.name);
        line_.append(", ");
        put_optional(&line_, d.has_public_id, d.public_id);
        line_.append(", ");
        put_optional(&line_, d.has_system_id, d.system_id);
        line_.append(d.force_quirks ? ", false" : ", true");
        finish();
    }

private:
    void finish()
    {
        line_.append("]\n");
        std::fwrite(line_.data(), 1, line_.size(), stdout);
    }
    std::string line_;
};

}  // namespace

int main()
{
    std::string input;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        input.append(buf, n);
    if (std::ferror(stdin)) {
        std::fprintf(stderr, "nubo-tokdump: cannot read standard input\n");
        return 1;
    }

    PrintSink sink;
    nubo::Tokenizer tokenizer(input.data(), input.size(), &sink);
    tokenizer.set_keep_attributes(true);
    if (const char* state_name = std::getenv("TOK_STATE")) {
        nubo::State state;
        if (!nubo::state_from_name(state_name, &state)) {
            std::fprintf(stderr, "nubo-tokdump: unknown state: %s\n", state_name);
            return 2;
        }
        tokenizer.set_state(state);
    }
    if (const char* last = std::getenv("TOK_LAST_START_TAG"))
        tokenizer.set_last_start_tag(last);
    tokenizer.run();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
