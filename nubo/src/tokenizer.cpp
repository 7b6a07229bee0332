// nubo/src/tokenizer.cpp: the HTML tag tokenizer behind Nubo_Tag_Parse and Nubo_Tag_Attr
// (tag_parse.cpp), built here for the tools' and tests' TokenSink and for their CallbackSink.
// A WHATWG state machine: one case per state of the standard, named as the standard names it.
// There is no tree builder, so the tokenizer switches to the content states by itself.
#include "tokenizer.h"

#include "callback_sink.h"
#include "entities.h"
#include "nubo_utf8.h"
#include "scan.h"

#include <cstring>

namespace nubo {

namespace {

constexpr int kEof = -1;

bool is_ws(int c)           // tab, line feed, form feed, space (CR never survives the input)
{
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(int c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(int c) { return static_cast<char>(is_upper(c) ? c + 0x20 : c); }

using scan::Stops;

// The bytes that end a scan in some state of the state machine: everything else is appended as
// it is.
constexpr Stops make_stops(std::string_view bytes, bool upper)
{
    Stops s{};
    for (char b : bytes)
        s.stop[static_cast<unsigned char>(b)] = true;
    for (int c = 'A'; upper && c <= 'Z'; ++c)
        s.stop[c] = true;
    return s;
}

using namespace std::string_view_literals;
constexpr Stops kNameStops = make_stops("\t\n\f />\r\0"sv, true);
constexpr Stops kAttrNameStops = make_stops("\t\n\f />=\"'<\r\0"sv, true);
constexpr Stops kUnquotedStops = make_stops("\t\n\f &>\"'<=`\r\0"sv, false);

// The fast lane lower-cases names after the scan and leaves every control byte to the state
// machine: it stops at every byte that the states do more with than keep it. A quotation mark,
// an apostrophe or "<" in an attribute name is an error that keeps the byte, as plain as any
// other byte: the lane takes them too.
constexpr scan::Bytes<'/', '>'> kLaneNameStops;
constexpr scan::Bytes<'/', '>', '='> kLaneAttrNameStops;
constexpr scan::Bytes<'&', '>', '"', '\'', '<', '=', '`'> kLaneUnquotedStops;

[[gnu::always_inline]] inline bool is_space_byte(unsigned char b)     // tab, LF, FF, space
{
    return b == '\t' || b == '\n' || b == '\f' || b == ' ';
}

// Appends n bytes of a name, ASCII upper alpha lowered. The bytes are read from the input, not
// back from the string, and the loop is branch-free: names are short.
void append_lower(std::string* out, const char* src, size_t n)
{
    size_t old = out->size();
    out->append(src, n);
    char* dst = &(*out)[old];
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(src[i]);
        dst[i] = static_cast<char>(b + ((static_cast<unsigned char>(b - 'A') < 26) << 5));
    }
}

// Windows-1252's characters for the numeric references 0x80 to 0x9F; 0 keeps the code.
constexpr uint16_t kC1Replacements[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The code point a numeric character reference stands for: U+FFFD for NUL, surrogates and
// codes past U+10FFFF, Windows-1252's characters for 0x80 to 0x9F, else the code itself.
uint32_t checked_code(uint32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    if (cp >= 0x80 && cp <= 0x9F && kC1Replacements[cp - 0x80])
        return kC1Replacements[cp - 0x80];
    return cp;
}

// The content state that a start tag switches to (in place of a tree builder), or Data. Most
// names are ruled out by their length alone; the rest take one 16-byte compare against each
// switching name of their length (the buffer has sixteen readable bytes past its start).
[[gnu::always_inline]] inline State content_state(const Buffer& name)
{
    constexpr uint32_t kLengths = 1u << 3 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9;
    size_t n = name.size();
    if (n > 9 || !((kLengths >> n) & 1))
        return State::Data;
    static const struct {
        char name[16];
        State state;
    } kSwitches[10][2] = {
        {}, {}, {},
        {{"xmp", State::RAWTEXT}, {}},
        {},
        {{"title", State::RCDATA}, {"style", State::RAWTEXT}},
        {{"iframe", State::RAWTEXT}, {"script", State::ScriptData}},
        {{"noembed", State::RAWTEXT}, {}},
        {{"textarea", State::RCDATA}, {"noframes", State::RAWTEXT}},
        {{"plaintext", State::PLAINTEXT}, {}},
    };
    for (const auto& s : kSwitches[n]) {    // an empty slot matches nothing but says Data
        if (scan::same_prefix(name.data(), s.name, n))     // the rest of name is stale
            return s.state;
    }
    return State::Data;
}

}  // namespace

template <class Sink>
BasicTokenizer<Sink>::BasicTokenizer(const char* input, size_t length, Sink* sink)
    : in_(input), len_(input ? length : 0), sink_(sink)
{
}

template <class Sink>
void BasicTokenizer<Sink>::set_attribute_text_mode()
{
    keep_attributes_ = true;
    attribute_text_ = true;
    start_tag(false);
    state_ = State::BeforeAttributeName;
}

// Reads the next input character; CR LF and a lone CR both read as LF.
template <class Sink>
[[gnu::always_inline]] inline int BasicTokenizer<Sink>::next()
{
    cur_offset_ = pos_;
    if (pos_ >= len_)
        return kEof;
    unsigned char b = static_cast<unsigned char>(in_[pos_++]);
    if (b == '\r') {
        if (pos_ < len_ && in_[pos_] == '\n')
            ++pos_;
        return '\n';
    }
    return b;
}

// The end of the run of bytes from pos_ on that `stops` lets through unchanged (for the short
// runs of names and unquoted values).
template <class Sink>
[[gnu::always_inline]] inline size_t BasicTokenizer<Sink>::scan_stops(const Stops& stops) const
{
    return scan::find_stop(in_, pos_, len_, stops);
}

// The end of the run of bytes from pos_ on that holds none of `set` (for text, values and
// comments, which can be long).
template <class Sink>
template <char... bytes>
[[gnu::always_inline]] inline size_t BasicTokenizer<Sink>::scan_until(
    scan::Bytes<bytes...> set) const
{
    return scan::find(in_, pos_, len_, set);
}

// Appends the text from pos_ up to the next "<", "&", CR or NUL to the pending run, and returns
// where it ends.
template <class Sink>
[[gnu::always_inline]] inline size_t BasicTokenizer<Sink>::scan_text()
{
    return scan::copy_until(in_, pos_, len_, scan::Bytes<'<', '&', '\r', '\0'>{}, &text_);
}

// Appends the tag name from `i` on to the tag's, ASCII upper alpha lowered, up to a control
// byte, U+0020, "/" or ">" (the fast lane leaves every control byte to the state machine), and
// returns where it ends.
template <class Sink>
[[gnu::always_inline]] inline size_t BasicTokenizer<Sink>::lane_name(size_t i)
{
    return scan::copy_lower_until_control_or(in_, i, len_, kLaneNameStops, &tag_.name);
}

template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::flush_text()
{
    if (text_.empty())
        return;
    sink_->characters(text_);
    text_.clear();
}

template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::emit_tag()
{
    flush_text();
    state_ = State::Data;
    sink_->tag(tag_);
    if (attribute_text_) {
        done_ = true;
        return;
    }
    if (tag_.end)
        return;
    State content = content_state(tag_.name);
    if (content != State::Data) {
        state_ = content;
        last_start_tag_ = tag_.name.str();  // only the content states look at it
    }
}

template <class Sink>
void BasicTokenizer<Sink>::emit_comment()
{
    flush_text();
    sink_->comment(comment_);
}

template <class Sink>
void BasicTokenizer<Sink>::emit_doctype()
{
    flush_text();
    sink_->doctype(doctype_);
}

template <class Sink>
void BasicTokenizer<Sink>::emit_eof()
{
    flush_text();
    done_ = true;
}

// The end of the input inside a tag drops the tag, except in an attribute text, where it is
// the end of the tag.
template <class Sink>
void BasicTokenizer<Sink>::eof_in_tag()
{
    if (attribute_text_)
        emit_tag();
    else
        emit_eof();
}

template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::start_tag(bool end)
{
    tag_.end = end;
    tag_.self_closing = false;
    tag_.name.clear();
    tag_.attributes.clear();
    tag_.raw_begin = tag_.raw_end = 0;
    tag_.raw_nul = false;
    if (!seen_names_.empty())
        seen_names_.clear();
    has_attribute_ = false;
    dropping_attribute_ = false;
}

template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::start_attribute(size_t at)
{
    if (!has_attribute_) {
        tag_.raw_begin = at;
        has_attribute_ = true;
    }
    dropping_attribute_ = false;
    if (keep_attributes_)
        tag_.attributes.emplace_back();
}

// Leaving the attribute name state. Without kept attributes only the attribute text grows.
template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::end_attribute_name(size_t at)
{
    tag_.raw_end = at;
    if (keep_attributes_)
        drop_duplicate();
}

// A name already on the tag drops this attribute. Past a few attributes the names seen go
// into a set, so that a tag with very many stays linear.
template <class Sink>
void BasicTokenizer<Sink>::drop_duplicate()
{
    constexpr size_t kLinear = 16;
    std::vector<Attribute>& attrs = tag_.attributes;
    bool duplicate = false;
    if (attrs.size() <= kLinear) {
        for (size_t i = 0; i + 1 < attrs.size() && !duplicate; ++i)
            duplicate = attrs[i].name == attrs.back().name;
    } else {
        if (seen_names_.empty()) {
            for (size_t i = 0; i + 1 < attrs.size(); ++i)
                seen_names_.insert(attrs[i].name);
        }
        duplicate = !seen_names_.insert(attrs.back().name).second;
    }
    if (duplicate) {
        attrs.pop_back();
        dropping_attribute_ = true;
    }
}

template <class Sink>
void BasicTokenizer<Sink>::append_name(int c)
{
    if (keep_attributes_)
        tag_.attributes.back().name.push_back(static_cast<char>(c));
}

template <class Sink>
void BasicTokenizer<Sink>::append_value(std::string_view s)
{
    if (keep_attributes_ && !dropping_attribute_)
        tag_.attributes.back().value.append(s.data(), s.size());
}

template <class Sink>
void BasicTokenizer<Sink>::append_value_char(int c)
{
    if (keep_attributes_ && !dropping_attribute_)
        tag_.attributes.back().value.push_back(static_cast<char>(c));
}

template <class Sink>
bool BasicTokenizer<Sink>::appropriate_end_tag() const
{
    return !last_start_tag_.empty() && tag_.name == last_start_tag_;
}

template <class Sink>
bool BasicTokenizer<Sink>::in_attribute_value() const
{
    return return_state_ == State::AttributeValueDoubleQuoted ||
           return_state_ == State::AttributeValueSingleQuoted ||
           return_state_ == State::AttributeValueUnquoted;
}

// Flushes the code points consumed as a character reference to where the reference stood.
template <class Sink>
void BasicTokenizer<Sink>::flush_reference()
{
    if (in_attribute_value())
        append_value(temp_);
    else
        emit_text(temp_);
}

// The named character reference state's whole work: the longest name in the table that the
// input continues with, starting at the current (alphanumeric) character.
template <class Sink>
void BasicTokenizer<Sink>::named_reference()
{
    const NamedReference* ref = longest_named_reference(in_ + cur_offset_, len_ - cur_offset_);
    if (!ref) {
        flush_reference();
        reconsume_in(State::AmbiguousAmpersand);
        return;
    }
    pos_ = cur_offset_ + ref->name_length;
    bool semicolon = ref->name[ref->name_length - 1] == ';';
    int following = pos_ < len_ ? static_cast<unsigned char>(in_[pos_]) : kEof;
    if (!semicolon && in_attribute_value() && (following == '=' || is_alnum(following)))
        temp_.append(ref->name, ref->name_length);   // kept as written, for historical reasons
    else
        temp_.assign(ref->value, ref->value_length);
    flush_reference();
    state_ = return_state_;
}

template <class Sink>
void BasicTokenizer<Sink>::numeric_reference_end()
{
    temp_.clear();
    nubo::utf8_append(&temp_, checked_code(code_));
    flush_reference();
}

template <class Sink>
void BasicTokenizer<Sink>::new_doctype()
{
    doctype_.name.clear();
    doctype_.public_id.clear();
    doctype_.system_id.clear();
    doctype_.has_name = doctype_.has_public_id = doctype_.has_system_id = false;
    doctype_.force_quirks = false;
}

// Whether the input continues with `word` from the current character on.
template <class Sink>
bool BasicTokenizer<Sink>::lookahead(std::string_view word, bool ignore_case) const
{
    if (len_ - cur_offset_ < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char b = in_[cur_offset_ + i];
        if ((ignore_case ? lower(static_cast<unsigned char>(b)) : b) != word[i])
            return false;
    }
    return true;
}

// The end tag name states of RCDATA, RAWTEXT and script data differ only in where a
// mismatch goes back to.
template <class Sink>
void BasicTokenizer<Sink>::end_tag_name_mismatch(State content)
{
    emit_text("</");
    emit_text(temp_);
    reconsume_in(content);
}

// The fast lane for the common shapes of a tag: after "<" or "</" and an ASCII alpha, a name,
// attributes with plain names and plain quoted or unquoted values, and ">" or "/>". It walks
// the same states as run(), for bytes whose handling is plain, and at the first byte that needs
// more (a character reference, CR, NUL, the end of the input, anything odd) it stops, leaving
// run() to read that byte in the state it stands in. Each step returns false once the tag is
// emitted or the lane has stopped.
template <class Sink>
[[gnu::always_inline]] inline void BasicTokenizer<Sink>::fast_tag(size_t i)
{
    // tag-name-state
    i = lane_name(i);
    if (!lane_tag_end(&i, State::TagName))
        return;
    while (lane_attribute(&i) && lane_value(&i)) {
    }
}

// At a byte after a name or a quoted value: ">" or "/>" ends the tag, a space goes on to the
// next attribute; anything else is left to run() in state `here`.
template <class Sink>
[[gnu::always_inline]] inline bool BasicTokenizer<Sink>::lane_tag_end(size_t* at, State here)
{
    size_t i = *at;
    if (i < len_ && in_[i] == '>')
        return lane_emit(i);
    if (i + 1 < len_ && in_[i] == '/' && in_[i + 1] == '>') {
        tag_.self_closing = true;                   // self-closing-start-tag-state
        return lane_emit(i + 1);
    }
    if (i >= len_ || !is_space_byte(static_cast<unsigned char>(in_[i])))
        return lane_stop(i, here);
    *at = i + 1;
    return true;
}

// before-attribute-name-state, attribute-name-state, after-attribute-name-state: up to and
// past the "=" of a plain attribute.
template <class Sink>
[[gnu::always_inline]] inline bool BasicTokenizer<Sink>::lane_attribute(size_t* at)
{
    size_t i = *at;
    while (i < len_ && is_space_byte(static_cast<unsigned char>(in_[i])))
        ++i;
    if (i >= len_ || in_[i] == '/')
        return lane_tag_end(&i, State::BeforeAttributeName);
    if (in_[i] == '>')
        return lane_emit(i);
    if (scan::is_control_or(in_[i], kLaneAttrNameStops))
        return lane_stop(i, State::BeforeAttributeName);
    start_attribute(i);
    size_t name = i;
    i = scan::find_control_or(in_, i, len_, kLaneAttrNameStops);
    if (keep_attributes_)
        append_lower(&tag_.attributes.back().name, in_ + name, i - name);
    if (i < len_ && in_[i] == '=') {                // the common shape, name=value
        end_attribute_name(i);
        tag_.raw_end = ++i;
        *at = i;
        return true;
    }
    if (i >= len_ || !(in_[i] == '>' || is_space_byte(in_[i])))
        return lane_stop(i, State::AttributeName);
    end_attribute_name(i);
    if (in_[i] == '>')
        return lane_emit(i);
    while (i < len_ && is_space_byte(static_cast<unsigned char>(in_[i])))
        ++i;
    if (i >= len_ || in_[i] != '=')
        return lane_stop(i, State::AfterAttributeName);
    tag_.raw_end = ++i;
    *at = i;
    return true;
}

// before-attribute-value-state and a plain value, quoted or unquoted, with what follows it.
template <class Sink>
[[gnu::always_inline]] inline bool BasicTokenizer<Sink>::lane_value(size_t* at)
{
    size_t i = *at;
    while (i < len_ && is_space_byte(static_cast<unsigned char>(in_[i])))
        ++i;
    if (i < len_ && (in_[i] == '"' || in_[i] == '\'')) {
        // attribute-value-(double-quoted)-state, attribute-value-(single-quoted)-state
        char quote = in_[i];
        pos_ = i + 1;                               // each quote's scan with its constants
        i = quote == '"' ? scan_until(scan::Bytes<'"', '&', '\r', '\0'>{})
                         : scan_until(scan::Bytes<'\'', '&', '\r', '\0'>{});
        append_value(std::string_view(in_ + pos_, i - pos_));
        if (i >= len_ || in_[i] != quote)
            return lane_stop(i, quote == '"' ? State::AttributeValueDoubleQuoted
                                             : State::AttributeValueSingleQuoted);
        tag_.raw_end = ++i;
        *at = i;                                    // after-attribute-value-(quoted)-state
        return lane_tag_end(at, State::AfterAttributeValueQuoted);
    }
    if (i >= len_ || scan::is_control_or(in_[i], kLaneUnquotedStops))
        return lane_stop(i, State::BeforeAttributeValue);
    // attribute-value-(unquoted)-state
    size_t value = i;
    i = scan::find_control_or(in_, i, len_, kLaneUnquotedStops);
    append_value(std::string_view(in_ + value, i - value));
    if (i >= len_ || !(in_[i] == '>' || is_space_byte(in_[i])))
        return lane_stop(i, State::AttributeValueUnquoted);
    tag_.raw_end = i;
    if (in_[i] == '>')
        return lane_emit(i);
    *at = i + 1;
    return true;
}

// The ">" at `at` ends the tag.
template <class Sink>
[[gnu::always_inline]] inline bool BasicTokenizer<Sink>::lane_emit(size_t at)
{
    pos_ = at + 1;
    emit_tag();
    return false;
}

// run() goes on from `at`, reading it in `state`.
template <class Sink>
bool BasicTokenizer<Sink>::lane_stop(size_t at, State state)
{
    pos_ = at;
    state_ = state;
    return false;
}

// After a "<" read in the data state at `at` - 1: a start or end tag that begins with an ASCII
// alpha goes through the fast lane (the tag open and end tag open states, taken at once).
template <class Sink>
[[gnu::always_inline]] inline bool BasicTokenizer<Sink>::enter_tag(size_t at)
{
    if (at < len_ && is_alpha(static_cast<unsigned char>(in_[at]))) {
        start_tag(false);
    } else if (at + 1 < len_ && in_[at] == '/' &&
               is_alpha(static_cast<unsigned char>(in_[at + 1]))) {
        start_tag(true);
        ++at;
    } else {
        return false;
    }
    fast_tag(at);
    return true;
}

// After a "&" read in the data state at `at` - 1: a reference that ends in ";" and is either
// a name in the table or a decimal or hexadecimal number of up to eight digits is decoded at
// once, as the character reference states would decode it. Anything else goes through them.
template <class Sink>
bool BasicTokenizer<Sink>::fast_reference(size_t at)
{
    size_t i = at;
    if (i < len_ && in_[i] == '#') {
        ++i;
        bool hex = i < len_ && (in_[i] == 'x' || in_[i] == 'X');
        i += hex;
        size_t digits = i;
        uint32_t code = 0;
        for (; i < len_ && i - digits < 8; ++i) {
            int c = static_cast<unsigned char>(in_[i]);
            if (!(hex ? is_hex(c) : is_digit(c)))
                break;
            code = code * (hex ? 16 : 10) + (is_digit(c) ? c - '0' : lower(c) - 'a' + 10);
        }
        if (i == digits || i >= len_ || in_[i] != ';')
            return false;
        nubo::utf8_append(&text_, checked_code(code));
        pos_ = i + 1;
        return true;
    }
    while (i < len_ && i - at < kLongestReferenceName &&
           is_alnum(static_cast<unsigned char>(in_[i])))
        ++i;
    if (i >= len_ || in_[i] != ';')
        return false;
    // A table name holds ";" only at its end, so the whole name is the longest match.
    const NamedReference* ref = exact_named_reference(in_ + at, i + 1 - at);
    if (!ref)
        return false;
    char* dst = text_.room(ref->value_length);  // at most six bytes: no call to memcpy
    for (unsigned k = 0; k < ref->value_length; ++k)
        dst[k] = ref->value[k];
    text_.commit(ref->value_length);
    pos_ = i + 1;
    return true;
}

// The data state's common case at full speed: text up to the next "<", then a tag through the
// fast lane (or a plain character reference), again and again, until something needs the
// state machine.
template <class Sink>
void BasicTokenizer<Sink>::fast_data()
{
    for (;;) {
        size_t end = scan_text();
        pos_ = end;
        if (!fast_ || end >= len_)
            return;
        if (in_[end] == '&') {
            if (!fast_reference(end + 1))
                return;
            continue;
        }
        if (in_[end] != '<' || !enter_tag(end + 1))
            return;
        if (state_ != State::Data || done_)
            return;
    }
}

template <class Sink>
void BasicTokenizer<Sink>::run()
{
    while (!done_) {
        int c;
        if (reconsume_) {
            reconsume_ = false;
            c = cur_;
        } else {
            c = cur_ = next();
        }
        switch (state_) {
        case State::Data:                                      // data-state
            if (c == '&') {                                    // U+0026 AMPERSAND (&)
                if (!fast_ || !fast_reference(pos_)) {
                    return_state_ = State::Data;
                    state_ = State::CharacterReference;
                }
            } else if (c == '<') {                             // U+003C LESS-THAN SIGN (<)
                if (!fast_ || !enter_tag(pos_))
                    state_ = State::TagOpen;
            } else if (c == 0) {                               // U+0000 NULL
                if (nul_replacement_)
                    emit_replacement();
                else
                    emit_char(0);
            } else if (c == kEof) {
                emit_eof();
            } else {
                emit_char(c);
                fast_data();
            }
            break;
        case State::RCDATA:                                    // rcdata-state
            if (c == '&') {                                    // U+0026 AMPERSAND (&)
                return_state_ = State::RCDATA;
                state_ = State::CharacterReference;
            } else if (c == '<') {                             // U+003C LESS-THAN SIGN (<)
                state_ = State::RCDATALessThanSign;
            } else if (c == 0) {                               // U+0000 NULL
                emit_replacement();
            } else if (c == kEof) {
                emit_eof();
            } else {
                emit_char(c);
                size_t end = scan_until(scan::Bytes<'<', '&', '\r', '\0'>{});
                emit_text(std::string_view(in_ + pos_, end - pos_));
                pos_ = end;
            }
            break;
        case State::RAWTEXT:                                   // rawtext-state
        case State::ScriptData:                                // script-data-state
            if (c == '<') {                                    // U+003C LESS-THAN SIGN (<)
                state_ = state_ == State::RAWTEXT ? State::RAWTEXTLessThanSign
                                                  : State::ScriptDataLessThanSign;
            } else if (c == 0) {                               // U+0000 NULL
                emit_replacement();
            } else if (c == kEof) {
                emit_eof();
            } else {
                emit_char(c);
                size_t end = scan_until(scan::Bytes<'<', '\r', '\0'>{});
                emit_text(std::string_view(in_ + pos_, end - pos_));
                pos_ = end;
            }
            break;
        case State::PLAINTEXT:                                 // plaintext-state
            if (c == 0) {                                      // U+0000 NULL
                emit_replacement();
            } else if (c == kEof) {
                emit_eof();
            } else {
                emit_char(c);
                size_t end = scan_until(scan::Bytes<'\r', '\0'>{});
                emit_text(std::string_view(in_ + pos_, end - pos_));
                pos_ = end;
            }
            break;
        case State::TagOpen:                                   // tag-open-state
            if (c == '!') {                                    // U+0021 EXCLAMATION MARK (!)
                state_ = State::MarkupDeclarationOpen;
            } else if (c == '/') {                             // U+002F SOLIDUS (/)
                state_ = State::EndTagOpen;
            } else if (is_alpha(c)) {                          // ASCII alpha
                start_tag(false);
                reconsume_in(State::TagName);
            } else if (c == '?') {                             // U+003F QUESTION MARK (?)
                comment_.clear();
                reconsume_in(State::BogusComment);
            } else if (c == kEof) {
                emit_char('<');
                emit_eof();
            } else {
                emit_char('<');
                reconsume_in(State::Data);
            }
            break;
        case State::EndTagOpen:                                // end-tag-open-state
            if (is_alpha(c)) {                                 // ASCII alpha
                start_tag(true);
                reconsume_in(State::TagName);
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
            } else if (c == kEof) {
                emit_text("</");
                emit_eof();
            } else {
                comment_.clear();
                reconsume_in(State::BogusComment);
            }
            break;
        case State::TagName:                                   // tag-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {                             // U+002F SOLIDUS (/)
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                emit_tag();
            } else if (c == 0) {                               // U+0000 NULL
                tag_.name.append(kReplacementCharacter);
            } else if (c == kEof) {
                eof_in_tag();
            } else {                                           // ASCII upper alpha lowered
                tag_.name.push_back(lower(c));
                size_t end = scan_stops(kNameStops);
                tag_.name.append(in_ + pos_, end - pos_);
                pos_ = end;
            }
            break;
        case State::RCDATALessThanSign:                        // rcdata-less-than-sign-state
        case State::RAWTEXTLessThanSign:                       // rawtext-less-than-sign-state
            if (c == '/') {                                    // U+002F SOLIDUS (/)
                temp_.clear();
                state_ = state_ == State::RCDATALessThanSign ? State::RCDATAEndTagOpen
                                                             : State::RAWTEXTEndTagOpen;
            } else {
                emit_char('<');
                reconsume_in(state_ == State::RCDATALessThanSign ? State::RCDATA
                                                                 : State::RAWTEXT);
            }
            break;
        case State::RCDATAEndTagOpen:                          // rcdata-end-tag-open-state
        case State::RAWTEXTEndTagOpen:                         // rawtext-end-tag-open-state
        case State::ScriptDataEndTagOpen:                      // script-data-end-tag-open-state
        case State::ScriptDataEscapedEndTagOpen: {    // script-data-escaped-end-tag-open-state
            static const State kName[] = {State::RCDATAEndTagName, State::RAWTEXTEndTagName,
                                          State::ScriptDataEndTagName,
                                          State::ScriptDataEscapedEndTagName};
            static const State kContent[] = {State::RCDATA, State::RAWTEXT, State::ScriptData,
                                             State::ScriptDataEscaped};
            int which = state_ == State::RCDATAEndTagOpen       ? 0
                        : state_ == State::RAWTEXTEndTagOpen    ? 1
                        : state_ == State::ScriptDataEndTagOpen ? 2
                                                                : 3;
            if (is_alpha(c)) {                                 // ASCII alpha
                start_tag(true);
                reconsume_in(kName[which]);
            } else {
                emit_text("</");
                reconsume_in(kContent[which]);
            }
            break;
        }
        case State::RCDATAEndTagName:                          // rcdata-end-tag-name-state
        case State::RAWTEXTEndTagName:                         // rawtext-end-tag-name-state
        case State::ScriptDataEndTagName:                      // script-data-end-tag-name-state
        case State::ScriptDataEscapedEndTagName: {    // script-data-escaped-end-tag-name-state
            State content = state_ == State::RCDATAEndTagName       ? State::RCDATA
                            : state_ == State::RAWTEXTEndTagName    ? State::RAWTEXT
                            : state_ == State::ScriptDataEndTagName ? State::ScriptData
                                                                    : State::ScriptDataEscaped;
            if (is_ws(c) && appropriate_end_tag()) {           // tab, LF, FF, space
                state_ = State::BeforeAttributeName;
            } else if (c == '/' && appropriate_end_tag()) {    // U+002F SOLIDUS (/)
                state_ = State::SelfClosingStartTag;
            } else if (c == '>' && appropriate_end_tag()) {    // U+003E GREATER-THAN SIGN (>)
                emit_tag();
            } else if (is_alpha(c)) {                          // ASCII alpha
                tag_.name.push_back(lower(c));
                temp_.push_back(static_cast<char>(c));
            } else {
                end_tag_name_mismatch(content);
            }
            break;
        }
        case State::ScriptDataLessThanSign:                    // script-data-less-than-sign-state
            if (c == '/') {                                    // U+002F SOLIDUS (/)
                temp_.clear();
                state_ = State::ScriptDataEndTagOpen;
            } else if (c == '!') {                             // U+0021 EXCLAMATION MARK (!)
                state_ = State::ScriptDataEscapeStart;
                emit_text("<!");
            } else {
                emit_char('<');
                reconsume_in(State::ScriptData);
            }
            break;
        case State::ScriptDataEscapeStart:                     // script-data-escape-start-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                state_ = State::ScriptDataEscapeStartDash;
                emit_char('-');
            } else {
                reconsume_in(State::ScriptData);
            }
            break;
        case State::ScriptDataEscapeStartDash:            // script-data-escape-start-dash-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                state_ = State::ScriptDataEscapedDashDash;
                emit_char('-');
            } else {
                reconsume_in(State::ScriptData);
            }
            break;
        case State::ScriptDataEscaped:                         // script-data-escaped-state
        case State::ScriptDataEscapedDash:                     // script-data-escaped-dash-state
        case State::ScriptDataEscapedDashDash: {          // script-data-escaped-dash-dash-state
            State here = state_;
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                if (here == State::ScriptDataEscaped)
                    state_ = State::ScriptDataEscapedDash;
                else
                    state_ = State::ScriptDataEscapedDashDash;
                emit_char('-');
            } else if (c == '<') {                             // U+003C LESS-THAN SIGN (<)
                state_ = State::ScriptDataEscapedLessThanSign;
            } else if (c == '>' && here == State::ScriptDataEscapedDashDash) {
                state_ = State::ScriptData;                    // U+003E GREATER-THAN SIGN (>)
                emit_char('>');
            } else if (c == 0) {                               // U+0000 NULL
                state_ = State::ScriptDataEscaped;
                emit_replacement();
            } else if (c == kEof) {
                emit_eof();
            } else {
                state_ = State::ScriptDataEscaped;
                emit_char(c);
            }
            break;
        }
        case State::ScriptDataEscapedLessThanSign:  // script-data-escaped-less-than-sign-state
            if (c == '/') {                                    // U+002F SOLIDUS (/)
                temp_.clear();
                state_ = State::ScriptDataEscapedEndTagOpen;
            } else if (is_alpha(c)) {                          // ASCII alpha
                temp_.clear();
                emit_char('<');
                reconsume_in(State::ScriptDataDoubleEscapeStart);
            } else {
                emit_char('<');
                reconsume_in(State::ScriptDataEscaped);
            }
            break;
        case State::ScriptDataDoubleEscapeStart:         // script-data-double-escape-start-state
        case State::ScriptDataDoubleEscapeEnd: {           // script-data-double-escape-end-state
            bool start = state_ == State::ScriptDataDoubleEscapeStart;
            if (is_ws(c) || c == '/' || c == '>') {            // tab, LF, FF, space, /, >
                if ((temp_ == "script") == start)
                    state_ = State::ScriptDataDoubleEscaped;
                else
                    state_ = State::ScriptDataEscaped;
                emit_char(c);
            } else if (is_alpha(c)) {                          // ASCII alpha
                temp_.push_back(lower(c));
                emit_char(c);
            } else {
                reconsume_in(start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped);
            }
            break;
        }
        case State::ScriptDataDoubleEscaped:                // script-data-double-escaped-state
        case State::ScriptDataDoubleEscapedDash:       // script-data-double-escaped-dash-state
        // script-data-double-escaped-dash-dash-state
        case State::ScriptDataDoubleEscapedDashDash: {
            State here = state_;
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                if (here == State::ScriptDataDoubleEscaped)
                    state_ = State::ScriptDataDoubleEscapedDash;
                else
                    state_ = State::ScriptDataDoubleEscapedDashDash;
                emit_char('-');
            } else if (c == '<') {                             // U+003C LESS-THAN SIGN (<)
                state_ = State::ScriptDataDoubleEscapedLessThanSign;
                emit_char('<');
            } else if (c == '>' && here == State::ScriptDataDoubleEscapedDashDash) {
                state_ = State::ScriptData;                    // U+003E GREATER-THAN SIGN (>)
                emit_char('>');
            } else if (c == 0) {                               // U+0000 NULL
                state_ = State::ScriptDataDoubleEscaped;
                emit_replacement();
            } else if (c == kEof) {
                emit_eof();
            } else {
                state_ = State::ScriptDataDoubleEscaped;
                emit_char(c);
            }
            break;
        }
        // script-data-double-escaped-less-than-sign-state
        case State::ScriptDataDoubleEscapedLessThanSign:
            if (c == '/') {                                    // U+002F SOLIDUS (/)
                temp_.clear();
                state_ = State::ScriptDataDoubleEscapeEnd;
                emit_char('/');
            } else {
                reconsume_in(State::ScriptDataDoubleEscaped);
            }
            break;
        case State::BeforeAttributeName:                       // before-attribute-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '/' || c == '>' || c == kEof) {    // U+002F SOLIDUS, U+003E, EOF
                reconsume_in(State::AfterAttributeName);
            } else if (c == '=') {                             // U+003D EQUALS SIGN (=)
                start_attribute(cur_offset_);
                append_name(c);
                state_ = State::AttributeName;
            } else {
                start_attribute(cur_offset_);
                reconsume_in(State::AttributeName);
            }
            break;
        case State::AttributeName:                             // attribute-name-state
            if (is_ws(c) || c == '/' || c == '>' || c == kEof) {
                end_attribute_name(cur_offset_);       // tab, LF, FF, space, /, >, EOF
                reconsume_in(State::AfterAttributeName);
            } else if (c == '=') {                             // U+003D EQUALS SIGN (=)
                end_attribute_name(cur_offset_);
                tag_.raw_end = pos_;
                state_ = State::BeforeAttributeValue;
            } else if (c == 0) {                               // U+0000 NULL
                tag_.raw_nul = true;
                if (keep_attributes_)
                    tag_.attributes.back().name.append(kReplacementCharacter);
            } else {                    // ASCII upper alpha lowered; " ' < are errors, kept
                append_name(lower(c));
                size_t end = scan_stops(kAttrNameStops);
                if (keep_attributes_)
                    tag_.attributes.back().name.append(in_ + pos_, end - pos_);
                pos_ = end;
            }
            break;
        case State::AfterAttributeName:                        // after-attribute-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '/') {                             // U+002F SOLIDUS (/)
                state_ = State::SelfClosingStartTag;
            } else if (c == '=') {                             // U+003D EQUALS SIGN (=)
                tag_.raw_end = pos_;
                state_ = State::BeforeAttributeValue;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                emit_tag();
            } else if (c == kEof) {
                eof_in_tag();
            } else {
                start_attribute(cur_offset_);
                reconsume_in(State::AttributeName);
            }
            break;
        case State::BeforeAttributeValue:                      // before-attribute-value-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '"') {                             // U+0022 QUOTATION MARK (")
                state_ = State::AttributeValueDoubleQuoted;
            } else if (c == '\'') {                            // U+0027 APOSTROPHE (')
                state_ = State::AttributeValueSingleQuoted;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                emit_tag();
            } else {
                reconsume_in(State::AttributeValueUnquoted);
            }
            break;
        case State::AttributeValueDoubleQuoted:        // attribute-value-(double-quoted)-state
        case State::AttributeValueSingleQuoted: {      // attribute-value-(single-quoted)-state
            int quote = state_ == State::AttributeValueDoubleQuoted ? '"' : '\'';
            if (c == quote) {                          // U+0022 QUOTATION MARK, U+0027 APOSTROPHE
                tag_.raw_end = pos_;
                state_ = State::AfterAttributeValueQuoted;
            } else if (c == '&') {                             // U+0026 AMPERSAND (&)
                return_state_ = state_;
                state_ = State::CharacterReference;
            } else if (c == 0) {                               // U+0000 NULL
                tag_.raw_nul = true;
                append_value(kReplacementCharacter);
            } else if (c == kEof) {
                eof_in_tag();
            } else {
                append_value_char(c);
                size_t end = quote == '"' ? scan_until(scan::Bytes<'"', '&', '\r', '\0'>{})
                                          : scan_until(scan::Bytes<'\'', '&', '\r', '\0'>{});
                append_value(std::string_view(in_ + pos_, end - pos_));
                pos_ = end;
            }
            break;
        }
        case State::AttributeValueUnquoted:                // attribute-value-(unquoted)-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
                tag_.raw_end = cur_offset_;
                state_ = State::BeforeAttributeName;
            } else if (c == '&') {                             // U+0026 AMPERSAND (&)
                return_state_ = State::AttributeValueUnquoted;
                state_ = State::CharacterReference;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                tag_.raw_end = cur_offset_;
                emit_tag();
            } else if (c == 0) {                               // U+0000 NULL
                tag_.raw_nul = true;
                append_value(kReplacementCharacter);
            } else if (c == kEof) {
                tag_.raw_end = cur_offset_;
                eof_in_tag();
            } else {                                 // " ' < = ` are errors, kept as they are
                append_value_char(c);
                size_t end = scan_stops(kUnquotedStops);
                append_value(std::string_view(in_ + pos_, end - pos_));
                pos_ = end;
            }
            break;
        case State::AfterAttributeValueQuoted:       // after-attribute-value-(quoted)-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {                             // U+002F SOLIDUS (/)
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                emit_tag();
            } else if (c == kEof) {
                eof_in_tag();
            } else {
                reconsume_in(State::BeforeAttributeName);
            }
            break;
        case State::SelfClosingStartTag:                       // self-closing-start-tag-state
            if (c == '>') {                                    // U+003E GREATER-THAN SIGN (>)
                tag_.self_closing = true;
                emit_tag();
            } else if (c == kEof) {
                eof_in_tag();
            } else {
                reconsume_in(State::BeforeAttributeName);
            }
            break;
        case State::BogusComment:                              // bogus-comment-state
            if (c == '>') {                                    // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_comment();
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else if (c == 0) {                               // U+0000 NULL
                comment_.append(kReplacementCharacter);
            } else {
                comment_.push_back(static_cast<char>(c));
            }
            break;
        case State::MarkupDeclarationOpen:                     // markup-declaration-open-state
            if (lookahead("--", false)) {                      // two U+002D HYPHEN-MINUS
                pos_ = cur_offset_ + 2;
                comment_.clear();
                state_ = State::CommentStart;
            } else if (lookahead("doctype", true)) {           // "DOCTYPE", any case
                pos_ = cur_offset_ + 7;
                state_ = State::DOCTYPE;
            } else if (lookahead("[CDATA[", false)) {
                // Outside foreign content (always, without a tree builder) CDATA is a comment.
                pos_ = cur_offset_ + 7;
                comment_ = "[CDATA[";
                state_ = State::BogusComment;
            } else {
                comment_.clear();
                reconsume_in(State::BogusComment);
            }
            break;
        case State::CommentStart:                              // comment-start-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentStartDash;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_comment();
            } else {
                reconsume_in(State::Comment);
            }
            break;
        case State::CommentStartDash:                          // comment-start-dash-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentEnd;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_comment();
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else {
                comment_.push_back('-');
                reconsume_in(State::Comment);
            }
            break;
        case State::Comment:                                   // comment-state
            if (c == '<') {                                    // U+003C LESS-THAN SIGN (<)
                comment_.push_back('<');
                state_ = State::CommentLessThanSign;
            } else if (c == '-') {                             // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentEndDash;
            } else if (c == 0) {                               // U+0000 NULL
                comment_.append(kReplacementCharacter);
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else {
                comment_.push_back(static_cast<char>(c));
                size_t end = scan_until(scan::Bytes<'<', '-', '\r', '\0'>{});
                comment_.append(in_ + pos_, end - pos_);
                pos_ = end;
            }
            break;
        case State::CommentLessThanSign:                       // comment-less-than-sign-state
            if (c == '!') {                                    // U+0021 EXCLAMATION MARK (!)
                comment_.push_back('!');
                state_ = State::CommentLessThanSignBang;
            } else if (c == '<') {                             // U+003C LESS-THAN SIGN (<)
                comment_.push_back('<');
            } else {
                reconsume_in(State::Comment);
            }
            break;
        case State::CommentLessThanSignBang:              // comment-less-than-sign-bang-state
            if (c == '-')                                      // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentLessThanSignBangDash;
            else
                reconsume_in(State::Comment);
            break;
        case State::CommentLessThanSignBangDash:     // comment-less-than-sign-bang-dash-state
            if (c == '-')                                      // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentLessThanSignBangDashDash;
            else
                reconsume_in(State::CommentEndDash);
            break;
        // comment-less-than-sign-bang-dash-dash-state
        case State::CommentLessThanSignBangDashDash:
            reconsume_in(State::CommentEnd);   // ">" and EOF close; anything else nests, an error
            break;
        case State::CommentEndDash:                            // comment-end-dash-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                state_ = State::CommentEnd;
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else {
                comment_.push_back('-');
                reconsume_in(State::Comment);
            }
            break;
        case State::CommentEnd:                                // comment-end-state
            if (c == '>') {                                    // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_comment();
            } else if (c == '!') {                             // U+0021 EXCLAMATION MARK (!)
                state_ = State::CommentEndBang;
            } else if (c == '-') {                             // U+002D HYPHEN-MINUS (-)
                comment_.push_back('-');
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else {
                comment_.append("--");
                reconsume_in(State::Comment);
            }
            break;
        case State::CommentEndBang:                            // comment-end-bang-state
            if (c == '-') {                                    // U+002D HYPHEN-MINUS (-)
                comment_.append("--!");
                state_ = State::CommentEndDash;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_comment();
            } else if (c == kEof) {
                emit_comment();
                emit_eof();
            } else {
                comment_.append("--!");
                reconsume_in(State::Comment);
            }
            break;
        case State::DOCTYPE:                                   // doctype-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
                state_ = State::BeforeDOCTYPEName;
            } else if (c == kEof) {
                new_doctype();
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {                        // ">" and a missing space: before the name
                reconsume_in(State::BeforeDOCTYPEName);
            }
            break;
        case State::BeforeDOCTYPEName:                         // before-doctype-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                new_doctype();
                doctype_.force_quirks = true;
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                new_doctype();
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {
                new_doctype();
                doctype_.has_name = true;
                if (c == 0)                                    // U+0000 NULL
                    doctype_.name.append(kReplacementCharacter);
                else                                           // ASCII upper alpha lowered
                    doctype_.name.push_back(lower(c));
                state_ = State::DOCTYPEName;
            }
            break;
        case State::DOCTYPEName:                               // doctype-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
                state_ = State::AfterDOCTYPEName;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_doctype();
            } else if (c == 0) {                               // U+0000 NULL
                doctype_.name.append(kReplacementCharacter);
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {                                           // ASCII upper alpha lowered
                doctype_.name.push_back(lower(c));
            }
            break;
        case State::AfterDOCTYPEName:                          // after-doctype-name-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else if (lookahead("public", true)) {            // "PUBLIC", any case
                pos_ = cur_offset_ + 6;
                state_ = State::AfterDOCTYPEPublicKeyword;
            } else if (lookahead("system", true)) {            // "SYSTEM", any case
                pos_ = cur_offset_ + 6;
                state_ = State::AfterDOCTYPESystemKeyword;
            } else {
                doctype_.force_quirks = true;
                reconsume_in(State::BogusDOCTYPE);
            }
            break;
        case State::AfterDOCTYPEPublicKeyword:         // after-doctype-public-keyword-state
        case State::BeforeDOCTYPEPublicIdentifier:     // before-doctype-public-identifier-state
        case State::AfterDOCTYPESystemKeyword:         // after-doctype-system-keyword-state
        case State::BeforeDOCTYPESystemIdentifier: {   // before-doctype-system-identifier-state
            bool keyword = state_ == State::AfterDOCTYPEPublicKeyword ||
                           state_ == State::AfterDOCTYPESystemKeyword;
            bool public_id = state_ == State::AfterDOCTYPEPublicKeyword ||
                             state_ == State::BeforeDOCTYPEPublicIdentifier;
            if (is_ws(c)) {                                    // tab, LF, FF, space
                if (keyword)
                    state_ = public_id ? State::BeforeDOCTYPEPublicIdentifier
                                       : State::BeforeDOCTYPESystemIdentifier;
            } else if (c == '"' || c == '\'') {    // U+0022 QUOTATION MARK, U+0027 APOSTROPHE
                bool dq = c == '"';
                if (public_id) {
                    doctype_.has_public_id = true;
                    doctype_.public_id.clear();
                    state_ = dq ? State::DOCTYPEPublicIdentifierDoubleQuoted
                                : State::DOCTYPEPublicIdentifierSingleQuoted;
                } else {
                    doctype_.has_system_id = true;
                    doctype_.system_id.clear();
                    state_ = dq ? State::DOCTYPESystemIdentifierDoubleQuoted
                                : State::DOCTYPESystemIdentifierSingleQuoted;
                }
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                doctype_.force_quirks = true;
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {
                doctype_.force_quirks = true;
                reconsume_in(State::BogusDOCTYPE);
            }
            break;
        }
        // doctype-public-identifier-(double-quoted)-state
        case State::DOCTYPEPublicIdentifierDoubleQuoted:
        // doctype-public-identifier-(single-quoted)-state
        case State::DOCTYPEPublicIdentifierSingleQuoted:
        // doctype-system-identifier-(double-quoted)-state
        case State::DOCTYPESystemIdentifierDoubleQuoted:
        // doctype-system-identifier-(single-quoted)-state
        case State::DOCTYPESystemIdentifierSingleQuoted: {
            bool public_id = state_ == State::DOCTYPEPublicIdentifierDoubleQuoted ||
                             state_ == State::DOCTYPEPublicIdentifierSingleQuoted;
            int quote = state_ == State::DOCTYPEPublicIdentifierDoubleQuoted ||
                                state_ == State::DOCTYPESystemIdentifierDoubleQuoted
                            ? '"'
                            : '\'';
            std::string& id = public_id ? doctype_.public_id : doctype_.system_id;
            if (c == quote) {                          // U+0022 QUOTATION MARK, U+0027 APOSTROPHE
                state_ = public_id ? State::AfterDOCTYPEPublicIdentifier
                                   : State::AfterDOCTYPESystemIdentifier;
            } else if (c == 0) {                               // U+0000 NULL
                id.append(kReplacementCharacter);
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                doctype_.force_quirks = true;
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {
                id.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::AfterDOCTYPEPublicIdentifier:     // after-doctype-public-identifier-state
        // between-doctype-public-and-system-identifiers-state
        case State::BetweenDOCTYPEPublicAndSystemIdentifiers: {
            if (is_ws(c)) {                                    // tab, LF, FF, space
                state_ = State::BetweenDOCTYPEPublicAndSystemIdentifiers;
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_doctype();
            } else if (c == '"' || c == '\'') {    // U+0022 QUOTATION MARK, U+0027 APOSTROPHE
                doctype_.has_system_id = true;
                doctype_.system_id.clear();
                state_ = c == '"' ? State::DOCTYPESystemIdentifierDoubleQuoted
                                  : State::DOCTYPESystemIdentifierSingleQuoted;
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {
                doctype_.force_quirks = true;
                reconsume_in(State::BogusDOCTYPE);
            }
            break;
        }
        case State::AfterDOCTYPESystemIdentifier:     // after-doctype-system-identifier-state
            if (is_ws(c)) {                                    // tab, LF, FF, space
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                doctype_.force_quirks = true;
                emit_doctype();
                emit_eof();
            } else {                                    // an error, but not a quirky one
                reconsume_in(State::BogusDOCTYPE);
            }
            break;
        case State::BogusDOCTYPE:                              // bogus-doctype-state
            if (c == '>') {                                    // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
                emit_doctype();
            } else if (c == kEof) {
                emit_doctype();
                emit_eof();
            }                                      // U+0000 NULL and anything else: ignored
            break;
        case State::CDATASection:                              // cdata-section-state
            if (c == ']') {                                    // U+005D RIGHT SQUARE BRACKET (])
                state_ = State::CDATASectionBracket;
            } else if (c == kEof) {
                emit_eof();
            } else if (c == 0 && nul_replacement_) {           // U+0000 NULL, for the host
                emit_replacement();
            } else {
                emit_char(c);
            }
            break;
        case State::CDATASectionBracket:                       // cdata-section-bracket-state
            if (c == ']') {                                    // U+005D RIGHT SQUARE BRACKET (])
                state_ = State::CDATASectionEnd;
            } else {
                emit_char(']');
                reconsume_in(State::CDATASection);
            }
            break;
        case State::CDATASectionEnd:                           // cdata-section-end-state
            if (c == ']') {                                    // U+005D RIGHT SQUARE BRACKET (])
                emit_char(']');
            } else if (c == '>') {                             // U+003E GREATER-THAN SIGN (>)
                state_ = State::Data;
            } else {
                emit_text("]]");
                reconsume_in(State::CDATASection);
            }
            break;
        case State::CharacterReference:                        // character-reference-state
            temp_.assign(1, '&');
            if (is_alnum(c)) {                                 // ASCII alphanumeric
                reconsume_in(State::NamedCharacterReference);
            } else if (c == '#') {                             // U+0023 NUMBER SIGN (#)
                temp_.push_back('#');
                state_ = State::NumericCharacterReference;
            } else {
                flush_reference();
                reconsume_in(return_state_);
            }
            break;
        case State::NamedCharacterReference:                // named-character-reference-state
            named_reference();
            break;
        case State::AmbiguousAmpersand:                        // ambiguous-ampersand-state
            if (is_alnum(c)) {                                 // ASCII alphanumeric
                if (in_attribute_value())
                    append_value_char(c);
                else
                    emit_char(c);
            } else {                            // U+003B SEMICOLON (;) is an error, no more
                reconsume_in(return_state_);
            }
            break;
        case State::NumericCharacterReference:              // numeric-character-reference-state
            code_ = 0;
            if (c == 'x' || c == 'X') {             // U+0078 LATIN SMALL LETTER X, U+0058 CAPITAL
                temp_.push_back(static_cast<char>(c));
                state_ = State::HexadecimalCharacterReferenceStart;
            } else {
                reconsume_in(State::DecimalCharacterReferenceStart);
            }
            break;
        // hexadecimal-character-reference-start-state
        case State::HexadecimalCharacterReferenceStart:
        case State::DecimalCharacterReferenceStart:      // decimal-character-reference-start-state
            if (state_ == State::HexadecimalCharacterReferenceStart ? is_hex(c) : is_digit(c)) {
                reconsume_in(state_ == State::HexadecimalCharacterReferenceStart
                                 ? State::HexadecimalCharacterReference
                                 : State::DecimalCharacterReference);
            } else {                            // absence of digits: the text stays as written
                flush_reference();
                reconsume_in(return_state_);
            }
            break;
        case State::HexadecimalCharacterReference:     // hexadecimal-character-reference-state
        case State::DecimalCharacterReference: {       // decimal-character-reference-state
            bool hex = state_ == State::HexadecimalCharacterReference;
            if (hex ? is_hex(c) : is_digit(c)) {       // ASCII hex digit, ASCII digit
                uint32_t digit = is_digit(c) ? c - '0' : (lower(c) - 'a' + 10);
                if (code_ <= 0x10FFFF)                 // past the range, it stays out of range
                    code_ = code_ * (hex ? 16 : 10) + digit;
            } else if (c == ';') {                             // U+003B SEMICOLON (;)
                state_ = State::NumericCharacterReferenceEnd;
            } else {                                           // missing semicolon: an error
                reconsume_in(State::NumericCharacterReferenceEnd);
            }
            break;
        }
        case State::NumericCharacterReferenceEnd:     // numeric-character-reference-end-state
            // This state consumes nothing: the character read here goes back to the return state.
            numeric_reference_end();
            reconsume_in(return_state_);
            break;
        }
    }
}

template class BasicTokenizer<TokenSink>;

// Built here, not instantiated explicitly, so that the compiler inlines the states' helpers
// into run() as it does for a tokenizer used in one place.
void tokenize_to_callbacks(const char* bytes, size_t length, CallbackSink* sink)
{
    BasicTokenizer<CallbackSink> tokenizer(bytes, length, sink);
    tokenizer.set_nul_as_replacement(true);
    tokenizer.run();
}

bool state_from_name(std::string_view name, State* state)
{
    static const struct {
        const char* name;
        State state;
    } kNames[] = {
        {"Data state", State::Data},           {"RCDATA state", State::RCDATA},
        {"RAWTEXT state", State::RAWTEXT},     {"Script data state", State::ScriptData},
        {"PLAINTEXT state", State::PLAINTEXT}, {"CDATA section state", State::CDATASection},
    };
    for (const auto& n : kNames) {
        if (name == n.name) {
            *state = n.state;
            return true;
        }
    }
    return false;
}

AttributeIterator::AttributeIterator(std::string_view text)
{
    struct Collect : TokenSink {
        std::vector<Attribute>* out;
        void characters(std::string_view) override {}
        void tag(const Tag& tag) override { *out = tag.attributes; }
        void comment(const std::string&) override {}
        void doctype(const Doctype&) override {}
    } sink;
    sink.out = &attributes_;
    Tokenizer tok(text.data(), text.size(), &sink);
    tok.set_attribute_text_mode();
    tok.run();
}

bool AttributeIterator::next()
{
    if (index_ >= attributes_.size())
        return false;
    ++index_;
    return true;
}

}  // namespace nubo
