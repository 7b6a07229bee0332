// tests/parlo/po_fuzz.cpp: arbitrary text as a PO file for parlo-mkcat's reader. What it
// accepts, written back with po_quote, must read back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "po.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<mkcat::Entry> entries;
    int line = 0;
    std::string err;
    if (!mkcat::parse_po(text, &entries, &line, &err))
        return 0;
    std::string again;
    for (const mkcat::Entry& e : entries)
        again += "msgid " + mkcat::po_quote(e.key) + "\nmsgstr " + mkcat::po_quote(e.value)
                 + "\n\n";
    std::vector<mkcat::Entry> back;
    if (!mkcat::parse_po(again, &back, &line, &err) || back.size() != entries.size())
        std::abort();
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (back[i].key != entries[i].key || back[i].value != entries[i].value)
            std::abort();
    }
    return 0;
}
