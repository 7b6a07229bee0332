// parlo/mkcat/charset.cpp: a PO header's charset, checked with iconv before it is trusted, and
// the conversion of each string to UTF-8; UTF-8 itself is checked here, byte by byte.
#include "charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mkcat {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters compared without regard to case; `lowered` is in lower case already.
bool equal_nocase(std::string_view text, std::string_view lowered)
{
    if (text.size() != lowered.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowered[i])
            return false;
    }
    return true;
}

bool ends_parameter(char c)
{
    return c == ' ' || c == '\t' || c == ';' || c == '\r';
}

// The offset of the parameter `lowered` (such as "charset=") in a header field, where it
// starts the field's value or follows a blank or a ';'.
std::size_t find_parameter(std::string_view field, std::string_view lowered)
{
    for (std::size_t at = 0; at + lowered.size() <= field.size(); ++at) {
        if ((at == 0 || ends_parameter(field[at - 1]))
            && equal_nocase(field.substr(at, lowered.size()), lowered))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

bool header_charset(std::string_view header, std::string* name, std::size_t* offset)
{
    static constexpr std::string_view kField = "content-type:";
    static constexpr std::string_view kCharset = "charset=";
    for (std::size_t start = 0; start < header.size();) {
        std::size_t nl = header.find('\n', start);
        std::string_view field = header.substr(start, nl == header.npos ? nl : nl - start);
        std::size_t at = field.npos;
        if (equal_nocase(field.substr(0, kField.size()), kField))
            at = find_parameter(field.substr(kField.size()), kCharset);
        if (at != field.npos) {
            std::size_t begin = kField.size() + at + kCharset.size();
            std::size_t end = begin;
            while (end < field.size() && !ends_parameter(field[end]))
                ++end;
            *name = std::string(field.substr(begin, end - begin));
            *offset = start + kField.size() + at;
            return true;
        }
        if (nl == header.npos)
            break;
        start = nl + 1;
    }
    return false;
}

bool is_utf8_name(std::string_view name)
{
    return equal_nocase(name, "utf-8") || equal_nocase(name, "utf8");
}

bool is_utf8(std::string_view text, std::size_t* bad)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence, and the range of its second byte, which rules out
        // overlong forms, surrogates and code points above U+10FFFF.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = len > 0 && n - i >= len && s[i + 1] >= lo && s[i + 1] <= hi;
        for (std::size_t k = 2; ok && k < len; ++k)
            ok = s[i + k] >= 0x80 && s[i + k] <= 0xBF;
        if (!ok) {
            *bad = i;
            return false;
        }
        i += len;
    }
    return true;
}

Charset::~Charset()
{
    if (cd_)
        iconv_close(cd_);
}

bool Charset::declare(const std::string& name, std::string* err)
{
    if (cd_) {
        iconv_close(cd_);
        cd_ = nullptr;
    }
    name_.clear();
    if (is_utf8_name(name)) {
        name_ = name;
        return true;
    }
    // A '/' would hand iconv options ("//IGNORE") rather than a name.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (!name.empty() && name.find('/') == name.npos)
        cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *err = "unknown charset '" + name + "'";
        return false;
    }
    cd_ = cd;
    if (!keeps_ascii(name)) {
        iconv_close(cd_);
        cd_ = nullptr;
        *err = "charset '" + name + "' is not supported: PO syntax needs every ASCII byte to be "
               "that ASCII character, which it does not keep; convert the file to UTF-8";
        return false;
    }
    name_ = name;
    return true;
}

bool Charset::to_utf8(std::string* text, std::size_t* bad)
{
    if (!cd_)
        return is_utf8(*text, bad);
    // A charset that is taken reads tab, line feed, carriage return and 0x20 to 0x7E as
    // themselves (keeps_ascii), so a string of those bytes alone is its own conversion.
    if (std::all_of(text->begin(), text->end(), [](char c) {
            return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
        }))
        return true;
    std::string out;
    if (!convert(*text, &out, bad))
        return false;
    *text = std::move(out);
    return true;
}

std::string Charset::invalid_bytes_message() const
{
    if (!name_.empty())
        return "a byte sequence that is not valid " + name_;
    if (placeholder_)
        return "a byte sequence that is not valid UTF-8, and the header's charset is the "
               "template's placeholder CHARSET";
    return "a byte sequence that is not valid UTF-8, and the header declares no other charset";
}

// Converts all of `in`, from the charset's initial state, ending with whatever a stateful
// charset still holds back.
bool Charset::convert(std::string_view in, std::string* out, std::size_t* bad)
{
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());      // iconv only reads its input
    std::size_t src_left = in.size();
    std::size_t done = 0;
    for (bool flush = false;;) {
        char* dst = &(*out)[done];
        std::size_t dst_left = out->size() - done;
        std::size_t r = flush ? iconv(cd_, nullptr, nullptr, &dst, &dst_left)
                              : iconv(cd_, &src, &src_left, &dst, &dst_left);
        done = out->size() - dst_left;
        if (r != static_cast<std::size_t>(-1)) {
            if (flush)
                break;
            flush = true;
        } else if (errno == E2BIG) {
            out->resize(out->size() * 2);
        } else {                        // EILSEQ, or EINVAL: a sequence cut short at the end
            *bad = static_cast<std::size_t>(src - in.data());
            return false;
        }
    }
    out->resize(done);
    return true;
}

// Whether every byte of PO syntax (tab, line feed, carriage return and the printable ASCII
// characters) stands for its ASCII character wherever it appears, so that the file can be read
// before its strings are converted. A charset passes when
//  - each syntax byte, alone and after any other 7-bit byte, reads as itself: this refuses
//    UTF-16 and UTF-32, EBCDIC, the national variants of ISO 646, and every stateful charset
//    whose shifts are 7-bit (ISO-2022-*, HZ's "~{", UTF-7's "+"), since the first two bytes of
//    a shift either are consumed or cannot end the text;
//  - no byte from 0x80 up takes a following '"', '\' or line feed into a character of its
//    own (as Shift_JIS, Big5 and GBK do);
//  - no character outside ASCII that the charset can encode has one of those three bytes in
//    its encoding, whatever state it needs.
// Other 7-bit control bytes may stand for letters (VISCII does), which the conversion of each
// string then gives; the syntax never looks at them.
bool Charset::keeps_ascii(const std::string& name)
{
    auto is_syntax = [](int c) {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F);
    };
    auto is_mark = [](char c) { return c == '"' || c == '\\' || c == '\n'; };
    std::string syntax;
    for (int c = 0; c < 0x80; ++c) {
        if (is_syntax(c))
            syntax += static_cast<char>(c);
    }
    std::string out;
    std::size_t bad = 0;
    if (!convert(syntax, &out, &bad) || out != syntax)
        return false;
    for (int first = 0; first <= 0xFF; ++first) {
        for (char next : syntax) {
            const char pair[] = {static_cast<char>(first), next};
            const std::string_view text(pair, 2);
            const bool read = convert(text, &out, &bad);
            const bool next_kept = read && !out.empty() && out.back() == next;
            if (first >= 0x80) {
                // A lead byte and a mark that are no character at all are refused later.
                if (is_mark(next) && read && !next_kept)
                    return false;
            } else if (is_syntax(first) ? !read || out != text : !next_kept) {
                return false;
            }
        }
    }
    return encodes_marks_alone(name);
}

// Whether no character outside ASCII that `name` can encode has a '"', '\' or line feed in
// its encoding (from the initial state, the return to it included): every code point of the
// Basic Multilingual Plane is tried, and a sample of the planes above. True when iconv can only
// decode the charset, which the checks on its decoder then answer for alone.
bool Charset::encodes_marks_alone(const std::string& name)
{
    iconv_t to = iconv_open(name.c_str(), "UTF-8");
    if (to == reinterpret_cast<iconv_t>(-1))
        return true;
    bool clean = true;
    auto try_code = [&](std::uint32_t cp) {
        char in[4];
        std::size_t n = 0;
        if (cp < 0x800) {
            in[n++] = static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            in[n++] = static_cast<char>(0xE0 | (cp >> 12));
            in[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            in[n++] = static_cast<char>(0xF0 | (cp >> 18));
            in[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            in[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        in[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        char buf[64];
        char* src = in;
        std::size_t src_left = n;
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        iconv(to, nullptr, nullptr, nullptr, nullptr);
        if (iconv(to, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)
            || iconv(to, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1))
            return;
        const std::string_view code(buf, static_cast<std::size_t>(dst - buf));
        if (code.find_first_of("\"\\\n") == code.npos)
            return;
        // An encoder may write a character it lacks as an ASCII look-alike (EUC-JP's yen sign
        // as '\\'); that byte reads back as ASCII, and harms nothing.
        std::string back;
        std::size_t bad = 0;
        if (convert(code, &back, &bad) && back == std::string_view(in, n))
            clean = false;
    };
    for (std::uint32_t cp = 0x80; cp < 0x10000 && clean; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF)
            try_code(cp);
    }
    for (std::uint32_t cp = 0x10000; cp <= 0x10FFFF && clean; cp += 0x7F)
        try_code(cp);
    iconv_close(to);
    return clean;
}

}  // namespace mkcat
