// parlo/mkcat/po.cpp: a line-by-line PO reader (comments, flags, keywords, C-escaped strings
// continued on later lines) and the quoting that writes strings back.
#include "po.h"

#include <cstddef>
#include <map>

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
bool read_escape(const std::string& text, std::size_t* i, std::string* out, std::string* err)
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
bool read_string(const std::string& text, std::size_t i, std::string* out, std::string* err)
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

bool has_fuzzy_flag(const std::string& line)
{
    // "#, fuzzy, c-format": flags are separated by commas and blanks.
    std::size_t i = 2;
    while (i < line.size()) {
        while (i < line.size() && (is_space(line[i]) || line[i] == ','))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i]) && line[i] != ',')
            ++i;
        if (line.compare(start, i - start, "fuzzy") == 0)
            return true;
    }
    return false;
}

class Parser {
public:
    explicit Parser(std::vector<Entry>* entries) : entries_(entries) {}

    bool line(const std::string& text, int number, std::string* err);
    bool finish(std::string* err);
    int error_line() const { return error_line_; }   // when not the line last read

private:
    bool keyword(const std::string& text, int number, std::string* err);
    bool close_entry(std::string* err);

    std::vector<Entry>* entries_;
    std::map<std::string, int> seen_;   // every msgid so far, with the line that defined it
    State state_ = State::Between;
    Entry entry_;
    int entry_line_ = 0;
    bool entry_fuzzy_ = false;
    bool next_fuzzy_ = false;
    int error_line_ = 0;
};

bool Parser::line(const std::string& text, int number, std::string* err)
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
        if (text.compare(i, 2, "#,") == 0 && has_fuzzy_flag(text.substr(i)))
            next_fuzzy_ = true;
        return true;
    }
    if (text[i] == '"') {
        if (state_ == State::Between) {
            *err = "a string outside msgid and msgstr";
            return false;
        }
        return read_string(text, i, state_ == State::InMsgid ? &entry_.key : &entry_.value,
                           err);
    }
    return keyword(text.substr(i), number, err);
}

bool Parser::keyword(const std::string& text, int number, std::string* err)
{
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end]) && text[end] != '"')
        ++end;
    std::string word = text.substr(0, end);
    if (word == "msgctxt") {
        *err = "msgctxt is not supported";
        return false;
    }
    if (word == "msgid_plural" || word.compare(0, 7, "msgstr[") == 0) {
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
        return read_string(text, end, &entry_.key, err);
    }
    if (word == "msgstr") {
        if (state_ != State::InMsgid) {
            *err = "msgstr without msgid";
            return false;
        }
        state_ = State::InMsgstr;
        return read_string(text, end, &entry_.value, err);
    }
    *err = "unknown keyword '" + word + "'";
    return false;
}

// Ends the entry being read, if any: a repeated msgid is an error; the header, fuzzy and
// untranslated entries do not go into the catalog.
bool Parser::close_entry(std::string* err)
{
    if (state_ != State::InMsgstr)
        return true;
    state_ = State::Between;
    auto seen = seen_.emplace(entry_.key, entry_line_);
    if (!seen.second) {
        error_line_ = entry_line_;
        *err = "duplicate msgid, first defined at line " + std::to_string(seen.first->second);
        return false;
    }
    if (!entry_.key.empty() && !entry_.value.empty() && !entry_fuzzy_)
        entries_->push_back(entry_);
    entry_ = Entry();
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

}  // namespace

bool parse_po(const std::string& text, std::vector<Entry>* entries, int* line,
              std::string* err)
{
    Parser parser(entries);
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;   // a UTF-8 BOM
    int number = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string one = text.substr(pos, end - pos);
        if (!one.empty() && one.back() == '\r')
            one.pop_back();
        *line = ++number;
        if (!parser.line(one, number, err)) {
            if (parser.error_line())
                *line = parser.error_line();
            return false;
        }
        pos = end + 1;
    }
    *line = number;
    if (parser.finish(err))
        return true;
    if (parser.error_line())
        *line = parser.error_line();
    return false;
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
