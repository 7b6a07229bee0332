// parlo/mkcat/charset.h: the charset of a PO file's strings, as its header declares it, and
// their conversion to UTF-8 (with iconv), since a catalog always holds UTF-8.
#ifndef PARLO_MKCAT_CHARSET_H
#define PARLO_MKCAT_CHARSET_H

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace mkcat {

// Where a PO header's text declares its charset: the value of the charset= parameter of its
// Content-Type field, and the offset of "charset=" in the text. False when it declares none.
bool header_charset(std::string_view header, std::string* name, std::size_t* offset);

// Whether a charset's name names UTF-8 ("UTF-8", "utf8", ...).
bool is_utf8_name(std::string_view name);

// Whether `text` is UTF-8 as RFC 3629 defines it; else *bad is the offset of the first byte of
// the first sequence that is not.
bool is_utf8(std::string_view text, std::size_t* bad);

class Charset {
public:
    Charset() = default;        // UTF-8, as a file without a declared charset must be
    ~Charset();
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    // Reads the strings from now on as `name` (as the header writes it). False with a message
    // when iconv does not know it, or when PO text in it cannot be read byte by byte.
    bool declare(const std::string& name, std::string* err);

    // gettext's template value "CHARSET": nothing is declared, and the strings must be UTF-8.
    void declare_placeholder() { placeholder_ = true; }

    // Converts `text` to UTF-8 in place. False when its bytes are not valid in the charset,
    // with *bad the offset of the first byte that is not, and `text` as it was.
    bool to_utf8(std::string* text, std::size_t* bad);

    // The error for bytes that to_utf8 refused.
    std::string invalid_bytes_message() const;

private:
    bool convert(std::string_view in, std::string* out, std::size_t* bad);
    bool keeps_ascii(const std::string& name);
    bool encodes_marks_alone(const std::string& name);

    std::string name_;          // as declared; empty while nothing is
    bool placeholder_ = false;
    iconv_t cd_ = nullptr;      // none for UTF-8, which is checked without iconv
};

}  // namespace mkcat

#endif
