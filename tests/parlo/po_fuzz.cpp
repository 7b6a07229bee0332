// tests/parlo/po_fuzz.cpp: arbitrary text as a PO file for parlo-mkcat's reader, whole and fed
// in pieces. Both must give the same entries, or the same error on the same line; what it
// accepts is UTF-8, and, written back with po_quote under a UTF-8 header, reads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "charset.h"
#include "po.h"

namespace {

bool same(const std::vector<mkcat::Entry>& a, const std::vector<mkcat::Entry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<mkcat::Entry> entries;
    std::uint64_t line = 0;
    std::string err;
    bool ok = mkcat::parse_po(text, &entries, &line, &err);

    // Pieces of 1 to 17 bytes, their lengths taken from the text itself.
    std::vector<mkcat::Entry> fed;
    mkcat::PoReader reader(&fed);
    bool taken = true;
    for (std::size_t pos = 0, k = 0; taken && pos < size; ++k) {
        std::size_t n = std::min<std::size_t>(1 + data[k % size] % 17, size - pos);
        taken = reader.feed(text.data() + pos, n);
        pos += n;
    }
    taken = taken && reader.finish();
    if (taken != ok || reader.line() != line || (!ok && reader.error() != err)
        || !same(fed, entries))
        std::abort();
    if (!ok)
        return 0;

    std::string again = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const mkcat::Entry& e : entries) {
        std::size_t bad = 0;
        if (!mkcat::is_utf8(e.key, &bad) || !mkcat::is_utf8(e.value, &bad))
            std::abort();
        again += "msgid " + mkcat::po_quote(e.key) + "\nmsgstr " + mkcat::po_quote(e.value)
                 + "\n\n";
    }
    std::vector<mkcat::Entry> back;
    if (!mkcat::parse_po(again, &back, &line, &err) || !same(back, entries))
        std::abort();
    return 0;
}
