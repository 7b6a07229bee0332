// nubo/src/sniff.cpp: Nubo_Sniff_Encoding, the HTML standard's encoding sniffing over a whole
// document: byte order mark, the charset parameter of the Content-Type value, the <meta>
// prescan, a <meta> that the parser would meet later, then UTF-8 detection or windows-1252.
// Decoding is encoding.cpp's.
#include "encoding.h"

#include "nubo.h"
#include "tokenizer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPrescanLength = 1024;

using nubo::ascii_lower;
using nubo::equal_ignoring_ascii_case;
using nubo::is_ascii_space;

bool is_alpha(unsigned char c)
{
    return static_cast<unsigned>((c | 0x20) - 'a') < 26;
}

bool starts_with_ignoring_case(const unsigned char* s, size_t n, std::string_view word)
{
    return n >= word.size() &&
           equal_ignoring_ascii_case(
               std::string_view(reinterpret_cast<const char*>(s), word.size()), word);
}

// A <meta> never switches to UTF-16 (its bytes were read as ASCII), and x-user-defined names
// windows-1252 there.
const char* meta_encoding(const char* name)
{
    if (!name)
        return nullptr;
    if (!std::strcmp(name, "UTF-16LE") || !std::strcmp(name, "UTF-16BE"))
        return "UTF-8";
    if (!std::strcmp(name, "x-user-defined"))
        return "windows-1252";
    return name;
}

// HTTP's whitespace, which may surround a media type's parameters.
bool is_http_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of the first non-empty charset parameter of a Content-Type value, among its
// parameters (the text from its first ";"), as the MIME Sniffing standard parses them: names
// ignore case, a value may be a quoted string with backslash escapes, an unquoted one loses
// its trailing blanks; "" when there is none.
std::string charset_parameter(const char* p)
{
    p = std::strchr(p, ';');
    while (p && *p == ';') {
        ++p;
        while (is_http_blank(*p))
            ++p;
        const char* name = p;
        while (*p && *p != ';' && *p != '=')
            ++p;
        bool is_charset = p - name == 7 && equal_ignoring_ascii_case(
                                               std::string_view(name, 7), "charset");
        if (*p != '=')
            continue;
        std::string value;
        if (*++p == '"') {
            for (++p; *p && *p != '"'; ++p) {
                if (*p == '\\' && p[1])
                    ++p;
                value += *p;
            }
            while (*p && *p != ';')
                ++p;
        } else {
            const char* start = p;
            while (*p && *p != ';')
                ++p;
            const char* end = p;
            while (end > start && is_http_blank(end[-1]))
                --end;
            value.assign(start, end);
        }
        if (is_charset && !value.empty())
            return value;
    }
    return "";
}

// algorithm-for-extracting-a-character-encoding-from-a-meta-element, on a content value.
const char* encoding_from_content(std::string_view s)
{
    size_t pos = 0;
    for (;;) {
        size_t at = std::string::npos;
        for (size_t i = pos; i + 7 <= s.size(); ++i) {
            if (equal_ignoring_ascii_case(s.substr(i, 7), "charset")) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos)
            return nullptr;
        pos = at + 7;
        while (pos < s.size() && is_ascii_space(s[pos]))
            ++pos;
        if (pos < s.size() && s[pos] == '=')
            break;
        // not "charset=": look again from the byte that was not "="
    }
    ++pos;
    while (pos < s.size() && is_ascii_space(s[pos]))
        ++pos;
    if (pos == s.size())
        return nullptr;
    char c = s[pos];
    if (c == '"' || c == '\'') {
        size_t close = s.find(c, pos + 1);
        if (close == std::string::npos)
            return nullptr;
        return nubo::encoding_for_label(s.substr(pos + 1, close - pos - 1));
    }
    size_t end = pos;
    while (end < s.size() && !is_ascii_space(s[end]) && s[end] != ';')
        ++end;
    return nubo::encoding_for_label(s.substr(pos, end - pos));
}

enum class Got { Attribute, None, OutOfBytes };

// The prescan over the first bytes of a document. Running out of bytes anywhere ends it.
class Prescan {
public:
    Prescan(const unsigned char* bytes, size_t length)
        : s_(bytes), n_(length < kPrescanLength ? length : kPrescanLength) {}

    /// prescan-a-byte-stream-to-determine-its-encoding: the encoding found, or nullptr.
    const char* run();

private:
    Got get_attribute();
    Got get_value();
    Got read_meta(const char** found);
    bool at(size_t i, std::string_view word) const
    {
        return i <= n_ && starts_with_ignoring_case(s_ + i, n_ - i, word);
    }
    const char* xml_encoding() const;

    const unsigned char* s_;
    size_t n_;
    size_t pos_ = 0;
    std::string name_, value_;  // the attribute that get_attribute read
};

const char* Prescan::run()
{
    // An XML declaration in UTF-16 says so in its first six bytes.
    if (n_ >= 6 && !std::memcmp(s_, "<\0?\0x\0", 6))
        return "UTF-16LE";
    if (n_ >= 6 && !std::memcmp(s_, "\0<\0?\0x", 6))
        return "UTF-16BE";
    for (; pos_ < n_; ++pos_) {
        unsigned char next = pos_ + 1 < n_ ? s_[pos_ + 1] : 0;
        if (at(pos_, "<!--")) {
            // the comment ends at the first "-->", whose "--" may be those of "<!--"
            const void* end = memmem(s_ + pos_ + 2, n_ - pos_ - 2, "-->", 3);
            if (!end)
                break;
            pos_ = static_cast<size_t>(static_cast<const unsigned char*>(end) - s_) + 2;
        } else if (at(pos_, "<meta") && pos_ + 5 < n_ &&
                   (is_ascii_space(s_[pos_ + 5]) || s_[pos_ + 5] == '/')) {
            pos_ += 5;
            const char* found = nullptr;
            if (read_meta(&found) == Got::OutOfBytes)
                break;
            if (found)
                return found;
        } else if (s_[pos_] == '<' && (is_alpha(next) || (next == '/' && pos_ + 2 < n_ &&
                                                           is_alpha(s_[pos_ + 2])))) {
            // another tag: its name, then its attributes, up to its ">"
            while (pos_ < n_ && !is_ascii_space(s_[pos_]) && s_[pos_] != '>')
                ++pos_;
            if (pos_ == n_)
                break;
            Got got;
            while ((got = get_attribute()) == Got::Attribute) {
            }
            if (got == Got::OutOfBytes)
                break;
        } else if (s_[pos_] == '<' && (next == '!' || next == '/' || next == '?')) {
            const void* end = std::memchr(s_ + pos_ + 1, '>', n_ - pos_ - 1);
            if (!end)
                break;
            pos_ = static_cast<size_t>(static_cast<const unsigned char*>(end) - s_);
        }
    }
    return xml_encoding();
}

// The attributes of one <meta>, as the prescan weighs them; *found is the encoding they
// declare, if any.
Got Prescan::read_meta(const char** found)
{
    std::vector<std::string> seen;
    bool got_pragma = false;
    enum { Unset, False, True } need_pragma = Unset;
    bool charset_set = false;
    const char* charset = nullptr;
    Got got;
    while ((got = get_attribute()) == Got::Attribute) {
        bool repeated = false;
        for (const std::string& name : seen)
            repeated = repeated || name == name_;
        if (repeated)
            continue;
        seen.push_back(name_);
        if (name_ == "http-equiv") {
            got_pragma = got_pragma || value_ == "content-type";
        } else if (name_ == "content") {
            const char* e = encoding_from_content(value_);
            if (e && !charset_set) {
                charset = e;
                charset_set = true;
                need_pragma = True;
            }
        } else if (name_ == "charset") {
            charset = nubo::encoding_for_label(value_);     // nullptr: a failure, still set
            charset_set = true;
            need_pragma = False;
        }
    }
    if (got == Got::OutOfBytes)
        return got;
    if (need_pragma == Unset || (need_pragma == True && !got_pragma) || !charset)
        return Got::None;
    *found = meta_encoding(charset);
    return Got::Attribute;
}

// concept-get-attributes-when-sniffing: names and values are lower-cased as they are read.
Got Prescan::get_attribute()
{
    name_.clear();
    value_.clear();
    while (pos_ < n_ && (is_ascii_space(s_[pos_]) || s_[pos_] == '/'))
        ++pos_;
    if (pos_ == n_)
        return Got::OutOfBytes;
    if (s_[pos_] == '>')
        return Got::None;
    for (;; ++pos_) {
        if (pos_ == n_)
            return Got::OutOfBytes;
        unsigned char c = s_[pos_];
        if (c == '=' && !name_.empty()) {
            ++pos_;
            return get_value();
        }
        if (is_ascii_space(c))
            break;
        if (c == '/' || c == '>')
            return Got::Attribute;
        name_.push_back(ascii_lower(c));
    }
    while (pos_ < n_ && is_ascii_space(s_[pos_]))
        ++pos_;
    if (pos_ == n_)
        return Got::OutOfBytes;
    if (s_[pos_] != '=')
        return Got::Attribute;              // a name without a value
    ++pos_;
    return get_value();
}

Got Prescan::get_value()
{
    while (pos_ < n_ && is_ascii_space(s_[pos_]))
        ++pos_;
    if (pos_ == n_)
        return Got::OutOfBytes;
    unsigned char quote = s_[pos_];
    if (quote == '"' || quote == '\'') {
        for (++pos_; pos_ < n_; ++pos_) {
            if (s_[pos_] == quote) {
                ++pos_;
                return Got::Attribute;
            }
            value_.push_back(ascii_lower(s_[pos_]));
        }
        return Got::OutOfBytes;
    }
    if (quote == '>')
        return Got::Attribute;
    for (; pos_ < n_; ++pos_) {
        if (is_ascii_space(s_[pos_]) || s_[pos_] == '>')
            return Got::Attribute;
        value_.push_back(ascii_lower(s_[pos_]));
    }
    return Got::OutOfBytes;
}

// get-an-xml-encoding: the encoding named by an XML declaration at the very start, which the
// prescan falls back on when no <meta> declares one.
const char* Prescan::xml_encoding() const
{
    if (n_ < 5 || std::memcmp(s_, "<?xml", 5))
        return nullptr;
    const unsigned char* end = static_cast<const unsigned char*>(std::memchr(s_, '>', n_));
    if (!end)
        return nullptr;
    const unsigned char* p =
        static_cast<const unsigned char*>(memmem(s_, end - s_, "encoding", 8));
    if (!p)
        return nullptr;
    p += 8;
    while (p < end && *p <= 0x20)
        ++p;
    if (p == end || *p != '=')
        return nullptr;
    ++p;
    while (p < end && *p <= 0x20)
        ++p;
    if (p == end || (*p != '"' && *p != '\''))
        return nullptr;
    const unsigned char* close =
        static_cast<const unsigned char*>(std::memchr(p + 1, *p, end - p - 1));
    if (!close)
        return nullptr;
    for (const unsigned char* q = p + 1; q < close; ++q)
        if (*q <= 0x20)
            return nullptr;
    return meta_encoding(nubo::encoding_for_label(
        std::string_view(reinterpret_cast<const char*>(p + 1), close - p - 1)));
}

// The first <meta> start tag that the parser meets and that names an encoding, as its
// change-the-encoding step would act on it: the tokenizer skips what the prescan cannot
// (comments of any length, script and style text).
class MetaSink : public nubo::TokenSink {
public:
    explicit MetaSink(const char* input) : input_(input) {}
    const char* found = nullptr;

    void characters(std::string_view) override {}
    void comment(const std::string&) override {}
    void doctype(const nubo::Doctype&) override {}
    void tag(const nubo::Tag& tag) override
    {
        if (found || tag.end || tag.name.view() != "meta" || tag.raw_begin >= tag.raw_end)
            return;
        nubo::AttributeIterator it(
            std::string_view(input_ + tag.raw_begin, tag.raw_end - tag.raw_begin));
        const std::string *charset = nullptr, *http_equiv = nullptr, *content = nullptr;
        while (it.next()) {
            if (it.name() == "charset")
                charset = &it.value();
            else if (it.name() == "http-equiv")
                http_equiv = &it.value();
            else if (it.name() == "content")
                content = &it.value();
        }
        if (charset)
            found = meta_encoding(nubo::encoding_for_label(*charset));
        if (!found && http_equiv && content &&
            equal_ignoring_ascii_case(*http_equiv, "content-type"))
            found = meta_encoding(encoding_from_content(*content));
    }

private:
    const char* input_;
};

bool has_meta_tag(const unsigned char* s, size_t n)
{
    for (size_t i = 0; i + 5 <= n; ++i) {
        const void* lt = std::memchr(s + i, '<', n - i);
        if (!lt)
            return false;
        i = static_cast<size_t>(static_cast<const unsigned char*>(lt) - s);
        if (starts_with_ignoring_case(s + i + 1, n - i - 1, "meta"))
            return true;
    }
    return false;
}

const char* later_meta(const unsigned char* s, size_t n)
{
    if (!has_meta_tag(s, n))
        return nullptr;
    const char* input = reinterpret_cast<const char*>(s);
    MetaSink sink(input);
    nubo::Tokenizer tokenizer(input, n, &sink);
    tokenizer.run();
    return sink.found;
}

}  // namespace

// The result is a static string; the caller keeps nothing to free.
extern "C" const char* Nubo_Sniff_Encoding(const char* bytes, size_t length,
                                           const char* content_type, int detect) noexcept
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    if (!s)
        length = 0;
    size_t mark;
    if (const char* name = nubo::bom_encoding(s, length, &mark))
        return name;
    if (content_type) {
        std::string label = charset_parameter(content_type);
        if (!label.empty()) {
            if (const char* name = nubo::encoding_for_label(label))
                return name;
        }
    }
    if (const char* name = Prescan(s, length).run())
        return name;
    if (const char* name = later_meta(s, length))
        return name;
    if (detect && nubo::utf8_valid_prefix(s, length) == length)
        return "UTF-8";
    return "windows-1252";
}
