// parlo/mkcat/charset.cpp: a PO header's charset, checked with iconv before it is trusted, and
// the conversion of each string to UTF-8; UTF-8 itself is checked here, byte by byte.
#include "charset.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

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

bool is_ascii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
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
    if (!keeps_ascii()) {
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
    if (is_ascii(*text))                // ASCII is itself in every charset that declare takes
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

// Whether every ASCII byte of PO syntax stands for its ASCII character, alone and after any
// other byte, so that the file can be read before its strings are converted: not so in
// Shift_JIS, Big5 or GBK (a '\' or '"' can end a double-byte character), in UTF-16, or in the
// stateful ISO-2022, HZ and UTF-7, whose escapes are themselves ASCII.
bool Charset::keeps_ascii()
{
    std::string ascii = "\t\n\r";
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    std::string out;
    std::size_t bad = 0;
    if (!convert(ascii, &out, &bad) || out != ascii)
        return false;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (char mark : {'"', '\\', '\n'}) {
            const char pair[] = {static_cast<char>(lead), mark};
            if (convert(std::string_view(pair, 2), &out, &bad)
                && (out.empty() || out.back() != mark))
                return false;
        }
    }
    for (std::string_view shift : {"\x1b$B", "\x1b$)C\x0e", "~{", "+AGE-"}) {
        if (convert(shift, &out, &bad) && out != shift)
            return false;
    }
    return true;
}

}  // namespace mkcat
