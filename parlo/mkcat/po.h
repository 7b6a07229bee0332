// parlo/mkcat/po.h: reading GNU gettext PO text into catalog entries, and writing entries back
// as PO text, for parlo-mkcat.
#ifndef PARLO_MKCAT_PO_H
#define PARLO_MKCAT_PO_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mkcat {

struct Entry {
    std::string key;
    std::string value;
};

class Parser;

// Reads PO text, handed over in pieces of any size, into the entries that belong in a
// catalog, in file order and in UTF-8: the header entry, fuzzy entries and untranslated ones
// are left out, and every msgid and msgstr is converted from the charset that the header's
// Content-Type declares (without one, or with gettext's placeholder CHARSET, the file must be
// UTF-8). msgctxt, plural forms, a repeated msgid, an unknown charset and bytes that are not
// valid in the file's charset are errors.
class PoReader {
public:
    explicit PoReader(std::vector<Entry>* entries);
    ~PoReader();
    PoReader(const PoReader&) = delete;
    PoReader& operator=(const PoReader&) = delete;

    // The next `size` bytes of the file. False on an error, which line() and error() then
    // describe; after one the reader takes nothing more.
    bool feed(const char* data, std::size_t size);

    // The end of the file; false on an error, as feed.
    bool finish();

    // The line of the error, or the number of lines read.
    std::uint64_t line() const { return line_; }
    const std::string& error() const { return err_; }

private:
    bool take_line(std::string_view text);
    bool fail();

    std::unique_ptr<Parser> parser_;
    std::string partial_;           // a line whose end has not arrived yet
    std::uint64_t line_ = 0;
    std::string err_;
    bool failed_ = false;
};

// The whole of `text` through a PoReader: on an error returns false with the line where it was
// found and a message.
bool parse_po(std::string_view text, std::vector<Entry>* entries, std::uint64_t* line,
              std::string* err);

// `text` as one PO string literal or, when it holds line breaks, as an empty literal followed
// by one literal per line; parse_po reads either back to the same bytes.
std::string po_quote(const std::string& text);

}  // namespace mkcat

#endif
