// nubo/src/tokenizer.h: the HTML tokenizer's states, tokens and sink, shared by Nubo_Tag_Parse,
// Nubo_Tag_Attr, nubo-tokdump and the tests. It knows no host: tokens go to a TokenSink.
#ifndef NUBO_TOKENIZER_H
#define NUBO_TOKENIZER_H

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "encoding.h"

namespace nubo {

namespace scan {
struct Stops;
template <char... set>
struct Bytes;
}  // namespace scan

// The tokenization states of the HTML Living Standard, under its names.
enum class State : uint8_t {
    Data,
    RCDATA,
    RAWTEXT,
    ScriptData,
    PLAINTEXT,
    TagOpen,
    EndTagOpen,
    TagName,
    RCDATALessThanSign,
    RCDATAEndTagOpen,
    RCDATAEndTagName,
    RAWTEXTLessThanSign,
    RAWTEXTEndTagOpen,
    RAWTEXTEndTagName,
    ScriptDataLessThanSign,
    ScriptDataEndTagOpen,
    ScriptDataEndTagName,
    ScriptDataEscapeStart,
    ScriptDataEscapeStartDash,
    ScriptDataEscaped,
    ScriptDataEscapedDash,
    ScriptDataEscapedDashDash,
    ScriptDataEscapedLessThanSign,
    ScriptDataEscapedEndTagOpen,
    ScriptDataEscapedEndTagName,
    ScriptDataDoubleEscapeStart,
    ScriptDataDoubleEscaped,
    ScriptDataDoubleEscapedDash,
    ScriptDataDoubleEscapedDashDash,
    ScriptDataDoubleEscapedLessThanSign,
    ScriptDataDoubleEscapeEnd,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentLessThanSign,
    CommentLessThanSignBang,
    CommentLessThanSignBangDash,
    CommentLessThanSignBangDashDash,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    DOCTYPE,
    BeforeDOCTYPEName,
    DOCTYPEName,
    AfterDOCTYPEName,
    AfterDOCTYPEPublicKeyword,
    BeforeDOCTYPEPublicIdentifier,
    DOCTYPEPublicIdentifierDoubleQuoted,
    DOCTYPEPublicIdentifierSingleQuoted,
    AfterDOCTYPEPublicIdentifier,
    BetweenDOCTYPEPublicAndSystemIdentifiers,
    AfterDOCTYPESystemKeyword,
    BeforeDOCTYPESystemIdentifier,
    DOCTYPESystemIdentifierDoubleQuoted,
    DOCTYPESystemIdentifierSingleQuoted,
    AfterDOCTYPESystemIdentifier,
    BogusDOCTYPE,
    CDATASection,
    CDATASectionBracket,
    CDATASectionEnd,
    CharacterReference,
    NamedCharacterReference,
    AmbiguousAmpersand,
    NumericCharacterReference,
    HexadecimalCharacterReferenceStart,
    DecimalCharacterReferenceStart,
    HexadecimalCharacterReference,
    DecimalCharacterReference,
    NumericCharacterReferenceEnd,
};

// A byte string that stays NUL-terminated, for the hot paths: appends that the compiler can
// inline, and room for sixteen bytes past the end, so that a short copy is one 16-byte move.
// One byte before the start stays free, so that a one-byte prefix ("/" before an end tag's
// name) costs no copy.
class Buffer {
public:
    Buffer() { grow(48); }      // never without storage, so that c_str() needs no test
    Buffer(const Buffer& other) : store_(other.store_), size_(other.size_) { rebind(); }
    Buffer& operator=(const Buffer& other)
    {
        store_ = other.store_;
        size_ = other.size_;
        rebind();
        return *this;
    }

    const char* c_str() const { return bytes_; }
    const char* data() const { return c_str(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {c_str(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool operator==(std::string_view other) const { return view() == other; }

    void clear()
    {
        size_ = 0;
        bytes_[0] = '\0';
    }
    /// Where the next n bytes go; at least n + 16 bytes are writable there. commit(n) then
    /// keeps them.
    char* room(size_t n)
    {
        if (size_ + n + 17 > capacity_)
            grow(size_ + n + 17);
        return bytes_ + size_;
    }
    void commit(size_t n)
    {
        size_ += n;
        bytes_[size_] = '\0';
    }
    void append(const char* s, size_t n)
    {
        std::memcpy(room(n), s, n);
        commit(n);
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void push_back(char c)
    {
        *room(1) = c;
        commit(1);
    }
    /// The bytes with `c` in front, NUL-terminated, valid until the next change. The free
    /// byte is no part of the value, so that this reads as const.
    const char* prefixed(char c) const
    {
        bytes_[-1] = c;
        return bytes_ - 1;
    }

private:
    void grow(size_t need)
    {
        store_.resize(std::max(need + 1, store_.size() * 2));
        rebind();
    }
    void rebind()
    {
        bytes_ = &store_[1];
        capacity_ = store_.size() - 1;
    }

    std::string store_;         // owns the bytes: the free byte, then bytes_ (capacity_ of them)
    char* bytes_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

struct Attribute {
    std::string name;       // ASCII lower-cased
    std::string value;      // character references decoded
};

struct Tag {
    bool end = false;
    bool self_closing = false;
    Buffer name;            // ASCII lower-cased, without the "/" of an end tag
    // Filled only when the tokenizer keeps attributes; the first of duplicates is kept.
    std::vector<Attribute> attributes;
    // The attribute text as it stands in the input: from the first attribute's name to the
    // end of the last attribute. Empty (begin == end) when the tag has none.
    size_t raw_begin = 0;
    size_t raw_end = 0;
    bool raw_nul = false;   // the attribute text holds a U+0000
};

struct Doctype {
    std::string name, public_id, system_id;
    bool has_name = false, has_public_id = false, has_system_id = false;
    bool force_quirks = false;
};

// Receives the tokens in document order. A run of character tokens arrives whole, between
// two other tokens; run.data()[run.size()] is a NUL (the run itself may hold U+0000 unless
// the tokenizer replaces it).
class TokenSink {
public:
    virtual ~TokenSink() = default;
    virtual void characters(std::string_view run) = 0;
    virtual void tag(const Tag& tag) = 0;
    virtual void comment(const std::string& data) = 0;
    virtual void doctype(const Doctype& doctype) = 0;
};

// One pass over a whole document held in memory. Newlines are normalised (CR LF and CR
// become LF) as the input stream is read; bytes that are not valid UTF-8 pass through.
// `Sink` has TokenSink's calls; a sink class of its own (Nubo_Tag_Parse's) has them
// called directly, with no virtual call per token.
template <class Sink>
class BasicTokenizer {
public:
    BasicTokenizer(const char* input, size_t length, Sink* sink);

    /// Starts in `state` instead of the data state (the html5lib test harness does this).
    void set_state(State state) { state_ = state; }
    /// The last start tag's name, for the appropriate end tag test in the content states.
    void set_last_start_tag(std::string_view name) { last_start_tag_ = name; }
    /// Collects each tag's attributes (names, decoded values); off, only the raw text is kept.
    void set_keep_attributes(bool keep) { keep_attributes_ = keep; }
    /// Emits a U+0000 of the data state as U+FFFD, so that a run never holds a NUL.
    void set_nul_as_replacement(bool on) { nul_replacement_ = on; }
    /// Off, every byte goes through the state machine one at a time (the tests compare both).
    void set_fast_paths(bool on) { fast_ = on; }
    /// Reads the input as one tag's attribute text: starts before an attribute name, and the
    /// end of the input ends the tag instead of dropping it. The tag is the only token.
    void set_attribute_text_mode();

    /// Tokenizes the whole input, handing every token to the sink.
    void run();

private:
    int next();
    void reconsume_in(State state) { state_ = state; reconsume_ = true; }
    size_t scan_stops(const scan::Stops& stops) const;
    template <char... bytes>
    size_t scan_until(scan::Bytes<bytes...> set) const;
    void emit_char(int c) { text_.push_back(static_cast<char>(c)); }
    void emit_text(std::string_view s) { text_.append(s.data(), s.size()); }
    void emit_replacement() { emit_text(kReplacementCharacter); }
    void flush_text();
    void emit_tag();
    void emit_comment();
    void emit_doctype();
    void emit_eof();
    void eof_in_tag();
    void start_tag(bool end);
    void start_attribute(size_t at);
    void end_attribute_name(size_t at);
    void drop_duplicate();
    void append_name(int c);
    void append_value(std::string_view s);
    void append_value_char(int c);
    bool appropriate_end_tag() const;
    bool in_attribute_value() const;
    void flush_reference();
    void named_reference();
    void numeric_reference_end();
    void new_doctype();
    bool lookahead(std::string_view word, bool ignore_case) const;
    void end_tag_name_mismatch(State content);
    size_t scan_text();
    size_t lane_name(size_t i);
    void fast_tag(size_t at);
    bool lane_tag_end(size_t* at, State here);
    bool lane_attribute(size_t* at);
    bool lane_value(size_t* at);
    bool lane_emit(size_t at);
    bool lane_stop(size_t at, State state);
    bool enter_tag(size_t at);
    void fast_data();
    bool fast_reference(size_t at);

    const char* in_;
    size_t len_;
    size_t pos_ = 0;            // the next byte to read
    size_t cur_offset_ = 0;     // where the current input character starts
    Sink* sink_;
    State state_ = State::Data;
    State return_state_ = State::Data;
    int cur_ = 0;               // the current input character (a byte, or kEof)
    bool reconsume_ = false;
    bool done_ = false;
    bool keep_attributes_ = false;
    bool nul_replacement_ = false;
    bool attribute_text_ = false;
    bool fast_ = true;
    bool dropping_attribute_ = false;   // a duplicate whose value is not kept
    bool has_attribute_ = false;
    uint32_t code_ = 0;         // the character reference code
    Buffer text_;               // the pending run of character tokens
    std::string temp_;          // the temporary buffer
    std::string comment_;
    std::string last_start_tag_;
    Tag tag_;
    std::unordered_set<std::string> seen_names_;   // a tag's names, once it has many
    Doctype doctype_;
};

// The tokenizer of the tools and tests: any TokenSink, through its virtual calls.
using Tokenizer = BasicTokenizer<TokenSink>;
extern template class BasicTokenizer<TokenSink>;

/// The state that an html5lib test names ("Data state", "RCDATA state", "RAWTEXT state",
/// "Script data state", "PLAINTEXT state", "CDATA section state"); false for another name.
bool state_from_name(std::string_view name, State* state);

/// Walks the attributes of an attribute text (as Nubo_Tag_Attr reads it), in order, with
/// duplicates dropped: `while (it.next()) use(it.name(), it.value());`.
class AttributeIterator {
public:
    explicit AttributeIterator(std::string_view text);
    bool next();
    const std::string& name() const { return attributes_[index_ - 1].name; }
    const std::string& value() const { return attributes_[index_ - 1].value; }

private:
    std::vector<Attribute> attributes_;
    size_t index_ = 0;
};

}  // namespace nubo

#endif
