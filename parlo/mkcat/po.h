// parlo/mkcat/po.h: reading GNU gettext PO text into catalog entries, and writing entries back
// as PO text, for parlo-mkcat.
#ifndef PARLO_MKCAT_PO_H
#define PARLO_MKCAT_PO_H

#include <string>
#include <vector>

namespace mkcat {

struct Entry {
    std::string key;
    std::string value;
};

// Parses PO text into the entries that belong in a catalog, in file order: the header entry,
// fuzzy entries and untranslated ones are left out. On an error returns false with the line
// where it was found and a message; msgctxt, plural forms and a repeated msgid are errors.
bool parse_po(const std::string& text, std::vector<Entry>* entries, int* line,
              std::string* err);

// `text` as one PO string literal or, when it holds line breaks, as an empty literal followed
// by one literal per line; parse_po reads either back to the same bytes.
std::string po_quote(const std::string& text);

}  // namespace mkcat

#endif
