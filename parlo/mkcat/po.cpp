// parlo/mkcat/po.cpp: a line-by-line PO reader (comments, flags, keywords, C-escaped strings
// continued on later lines) that takes its input as it comes, and the quoting that writes
// strings back. The charset's conversion to UTF-8 lives in charset.cpp.
#include "po.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "charset.h"

namespace mkcat {
namespace {

enum class State { Between, InMsgid, InMsgstr };

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the escape after a backslash at text[*i - 1], leaving *i after it.
bool read_escape(std::string_view text, std::size_t* i, std::string* out, std::string* err)
{
    static const char kSimple[] = "n\nt\tr\ra\ab\bf\fv\v\\\\\"\"''??";
    char c = text[*i];
    for (const char* s = kSimple; *s; s += 2) {
        if (c == s[0]) {
            out->push_back(s[1]);
            ++*i;
            return true;
        }
    }
    int value = 0;
    if (c >= '0' && c <= '7') {
        for (int n = 0; n < 3 && *i < text.size() && text[*i] >= '0' && text[*i] <= '7'; ++n)
            value = value * 8 + (text[(*i)++] - '0');
    } else if (c == 'x' && *i + 1 < text.size() && hex_digit(text[*i + 1]) >= 0) {
        ++*i;
        for (int n = 0; n < 2 && *i < text.size() && hex_digit(text[*i]) >= 0; ++n)
            value = value * 16 + hex_digit(text[(*i)++]);
    } else {
        *err = std::string("invalid escape sequence '\\") + c + "'";
        return false;
    }
    if (value == 0 || value > 0xFF) {
        *err = value ? "escape sequence out of range" : "a NUL byte cannot be stored in a catalog";
        return false;
    }
    out->push_back(static_cast<char>(value));
    return true;
}

// Reads one string literal starting at text[i] and appends its bytes; only blanks may follow.
bool read_string(std::string_view text, std::size_t i, std::string* out, std::string* err)
{
    while (i < text.size() && is_space(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '"') {
        *err = "expected a string in double quotes";
        return false;
    }
    for (++i;;) {
        if (i >= text.size()) {
            *err = "missing closing quote";
            return false;
        }
        char c = text[i++];
        if (c == '"')
            break;
        if (c == '\0') {
            *err = "a NUL byte cannot be stored in a catalog";
            return false;
        }
        if (c != '\\') {
            out->push_back(c);
        } else if (i >= text.size()) {
            *err = "missing closing quote";
            return false;
        } else if (!read_escape(text, &i, out, err)) {
            return false;
        }
    }
    while (i < text.size() && is_space(text[i]))
        ++i;
    if (i < text.size()) {
        *err = "unexpected text after the string";
        return false;
    }
    return true;
}

bool has_fuzzy_flag(std::string_view line)
{
    // "#, fuzzy, c-format": flags are separated by commas and blanks.
    std::size_t i = 2;
    while (i < line.size()) {
        while (i < line.size() && (is_space(line[i]) || line[i] == ','))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i]) && line[i] != ',')
            ++i;
        if (line.substr(start, i - start) == "fuzzy")
            return true;
    }
    return false;
}

// Where each string literal of a msgid or msgstr begins in its decoded text, with its line, so
// that an error found in the text can name the line it came from.
using Pieces = std::vector<std::pair<std::size_t, std::uint64_t>>;

std::uint64_t line_of(const Pieces& pieces, std::size_t offset)
{
    auto after = std::upper_bound(
        pieces.begin(), pieces.end(), offset,
        [](std::size_t off, const Pieces::value_type& p) { return off < p.first; });
    return after == pieces.begin() ? 0 : std::prev(after)->second;
}

}  // namespace

class Parser {
public:
    explicit Parser(std::vector<Entry>* entries) : entries_(entries) {}

    bool line(std::string_view text, std::uint64_t number, std::string* err);
    bool finish(std::string* err);
    std::uint64_t error_line() const { return error_line_; }   // when not the line last read

private:
    bool keyword(std::string_view text, std::uint64_t number, std::string* err);
    bool literal(std::string_view text, std::size_t i, std::uint64_t number, std::string* err);
    bool close_entry(std::string* err);
    bool read_header(std::string* err);
    bool to_utf8(std::string* text, const Pieces& pieces, std::string* err);
    bool fail_at(std::uint64_t line, std::string message, std::string* err);

    std::vector<Entry>* entries_;
    std::map<std::string, std::uint64_t> seen_;   // every msgid so far, with its line
    Charset charset_;
    State state_ = State::Between;
    Entry entry_;
    Pieces key_pieces_;
    Pieces value_pieces_;
    std::uint64_t entry_line_ = 0;
    bool entry_fuzzy_ = false;
    bool next_fuzzy_ = false;
    std::uint64_t error_line_ = 0;
};

bool Parser::line(std::string_view text, std::uint64_t number, std::string* err)
{
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    if (i == text.size())
        return true;
    if (text[i] == '#') {
        if (state_ == State::InMsgid) {
            *err = "expected msgstr";
            return false;
        }
        if (!close_entry(err))
            return false;
        if (text.substr(i, 2) == "#," && has_fuzzy_flag(text.substr(i)))
            next_fuzzy_ = true;
        return true;
    }
    if (text[i] == '"') {
        if (state_ == State::Between) {
            *err = "a string outside msgid and msgstr";
            return false;
        }
        return literal(text, i, number, err);
    }
    return keyword(text.substr(i), number, err);
}

// A string literal of the msgid or msgstr being read, starting at text[i].
bool Parser::literal(std::string_view text, std::size_t i, std::uint64_t number,
                     std::string* err)
{
    std::string* out = state_ == State::InMsgid ? &entry_.key : &entry_.value;
    Pieces* pieces = state_ == State::InMsgid ? &key_pieces_ : &value_pieces_;
    pieces->emplace_back(out->size(), number);
    return read_string(text, i, out, err);
}

bool Parser::keyword(std::string_view text, std::uint64_t number, std::string* err)
{
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end]) && text[end] != '"')
        ++end;
    std::string_view word = text.substr(0, end);
    if (word == "msgctxt") {
        *err = "msgctxt is not supported";
        return false;
    }
    if (word == "msgid_plural" || word.substr(0, 7) == "msgstr[") {
        *err = "plural forms are not supported";
        return false;
    }
    if (word == "msgid") {
        if (state_ == State::InMsgid) {
            *err = "expected msgstr";
            return false;
        }
        if (!close_entry(err))
            return false;
        state_ = State::InMsgid;
        entry_line_ = number;
        entry_fuzzy_ = next_fuzzy_;
        next_fuzzy_ = false;
        return literal(text, end, number, err);
    }
    if (word == "msgstr") {
        if (state_ != State::InMsgid) {
            *err = "msgstr without msgid";
            return false;
        }
        state_ = State::InMsgstr;
        return literal(text, end, number, err);
    }
    *err = "unknown keyword '" + std::string(word) + "'";
    return false;
}

bool Parser::fail_at(std::uint64_t line, std::string message, std::string* err)
{
    error_line_ = line;
    *err = std::move(message);
    return false;
}

// Converts a msgid or msgstr to UTF-8; bytes that are not valid are an error on their line.
bool Parser::to_utf8(std::string* text, const Pieces& pieces, std::string* err)
{
    std::size_t bad = 0;
    if (charset_.to_utf8(text, &bad))
        return true;
    return fail_at(line_of(pieces, bad), charset_.invalid_bytes_message(), err);
}

// Takes the charset that the header entry declares, if any. Only the first entry may declare
// one other than UTF-8, since the entries before it were read as UTF-8.
bool Parser::read_header(std::string* err)
{
    std::string name;
    std::size_t at = 0;
    if (!header_charset(entry_.value, &name, &at))
        return true;
    if (name == "CHARSET") {
        charset_.declare_placeholder();
        return true;
    }
    std::string why;
    if (!seen_.empty() && !is_utf8_name(name))
        why = "the header entry declares charset '" + name + "' but is not the first entry; "
              "the entries before it were read as UTF-8";
    if (!why.empty() || !charset_.declare(name, &why))
        return fail_at(line_of(value_pieces_, at), why, err);
    return true;
}

// Ends the entry being read, if any: its strings are converted to UTF-8, a repeated msgid is
// an error, and the header, fuzzy and untranslated entries do not go into the catalog.
bool Parser::close_entry(std::string* err)
{
    if (state_ != State::InMsgstr)
        return true;
    state_ = State::Between;
    if (entry_.key.empty() && !seen_.count("") && !read_header(err))
        return false;
    if (!to_utf8(&entry_.key, key_pieces_, err) || !to_utf8(&entry_.value, value_pieces_, err))
        return false;
    auto seen = seen_.emplace(entry_.key, entry_line_);
    if (!seen.second)
        return fail_at(entry_line_, "duplicate msgid, first defined at line "
                                        + std::to_string(seen.first->second), err);
    if (!entry_.key.empty() && !entry_.value.empty() && !entry_fuzzy_)
        entries_->push_back(std::move(entry_));
    entry_ = Entry();
    key_pieces_.clear();
    value_pieces_.clear();
    return true;
}

bool Parser::finish(std::string* err)
{
    if (state_ == State::InMsgid) {
        error_line_ = entry_line_;
        *err = "msgid without msgstr";
        return false;
    }
    return close_entry(err);
}

PoReader::PoReader(std::vector<Entry>* entries) : parser_(new Parser(entries)) {}

PoReader::~PoReader() = default;

bool PoReader::feed(const char* data, std::size_t size)
{
    if (failed_)
        return false;
    const char* p = data;
    const char* const end = data + size;
    if (!partial_.empty()) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) {
            partial_.append(p, end - p);
            return true;
        }
        partial_.append(p, nl - p);
        if (!take_line(partial_))
            return false;
        partial_.clear();
        p = nl + 1;
    }
    while (p < end) {
        if (*p == '\n') {                           // a blank line, read at the cost of a byte
            ++line_;
            ++p;
            continue;
        }
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) {
            partial_.assign(p, end - p);
            break;
        }
        if (!take_line(std::string_view(p, nl - p)))
            return false;
        p = nl + 1;
    }
    return true;
}

bool PoReader::finish()
{
    if (failed_)
        return false;
    if (!partial_.empty() && !take_line(partial_))    // the last line, without its line break
        return false;
    partial_.clear();
    return parser_->finish(&err_) || fail();
}

bool PoReader::take_line(std::string_view text)
{
    if (++line_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF")   // a UTF-8 byte order mark
        text.remove_prefix(3);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return parser_->line(text, line_, &err_) || fail();
}

bool PoReader::fail()
{
    if (parser_->error_line())
        line_ = parser_->error_line();
    failed_ = true;
    return false;
}

bool parse_po(std::string_view text, std::vector<Entry>* entries, std::uint64_t* line,
              std::string* err)
{
    PoReader reader(entries);
    bool ok = reader.feed(text.data(), text.size()) && reader.finish();
    *line = reader.line();
    if (!ok)
        *err = reader.error();
    return ok;
}

std::string po_quote(const std::string& text)
{
    static const char kOctal[] = "01234567";
    std::string out = "\"";
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':  out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n':
            out += "\\n";
            if (i + 1 < text.size()) {
                out += "\"\n\"";
                ++breaks;
            }
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += '\\';
                out += kOctal[c >> 6];
                out += kOctal[(c >> 3) & 7];
                out += kOctal[c & 7];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return breaks ? "\"\"\n" + out : out;
}

}  // namespace mkcat
