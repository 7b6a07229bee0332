// host/tcl_text.cpp: network text made fit for Tcl's strings. Text that is already in Tcl's
// form passes after one scan; the rest is repaired to valid UTF-8 here and, where it holds NUL
// or characters beyond U+FFFF, handed to Tcl's own UTF-8 conversion for their internal form.
#include "tcl_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nubo_utf8.h"

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;
const char kReplacement[] = "\xEF\xBF\xBD";     // U+FFFD REPLACEMENT CHARACTER
// Room that Tcl's conversion wants behind the last character it writes.
constexpr size_t kSlack = 16;

// True when one of the eight bytes is NUL or 0x80 and above. The NUL test may also fire on a
// byte next to such a byte, which needs the closer look anyway.
bool needs_look(uint64_t word)
{
    return ((word | ((word - kLowBits) & ~word)) & kHighBits) != 0;
}

Tcl_Encoding utf8_encoding()
{
    static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");   // kept for the run
    return encoding;
}

// Appends valid UTF-8 to *out through Tcl's conversion, which writes `form` bytes for it.
void append_through_tcl(std::string* out, const std::string& text, size_t form)
{
    size_t at = out->size();
    out->resize(at + form + kSlack);
    Tcl_EncodingState state = nullptr;
    int flags = TCL_ENCODING_START | TCL_ENCODING_END;
    const char* src = text.data();
    size_t left = text.size();
    size_t written = 0;
    for (;;) {
        int read = 0;
        int wrote = 0;
        size_t room = std::min(out->size() - at - written, kTclTextMax);
        int code = Tcl_ExternalToUtf(nullptr, utf8_encoding(), src, static_cast<int>(left),
                                     flags, &state, &(*out)[at + written],
                                     static_cast<int>(room), &read, &wrote, nullptr);
        src += read;
        left -= static_cast<size_t>(read);
        written += static_cast<size_t>(wrote);
        if (code != TCL_CONVERT_NOSPACE)
            break;
        flags &= ~TCL_ENCODING_START;
        out->resize(out->size() + kSlack);
    }
    out->resize(at + written);
}

// The text in Tcl's form, in a block from `allocate` with a NUL behind it.
template <typename Allocate>
char* converted_copy(const char* text, Allocate allocate)
{
    size_t n = std::strlen(text);
    std::string fixed;
    if (n > kTclTextMax || !tcl_text_ready(text, n)) {
        tcl_text_append(&fixed, text, n);
        text = fixed.data();
        n = fixed.size();
    }
    char* copy = allocate(n + 1);
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

template <bool kTclForm>
bool scan(const char* bytes, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + length;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (!needs_look(word)) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            if (kTclForm && *p == 0)
                return false;
            ++p;
            continue;
        }
        nubo::Utf8Sequence s = nubo::utf8_sequence(p, end - p);
        if (!s.valid || (kTclForm && s.length == 4))
            return false;
        p += s.length;
    }
    return true;
}

}  // namespace

bool utf8_valid(const char* bytes, size_t length)
{
    return scan<false>(bytes, length);
}

bool tcl_text_ready(const char* bytes, size_t length)
{
    return scan<true>(bytes, length);
}

bool tcl_text_append(std::string* out, const char* bytes, size_t length, size_t limit)
{
    size_t room = limit > out->size() ? limit - out->size() : 0;
    std::string fixed;              // the text as valid UTF-8
    fixed.reserve(std::min(length, room));
    size_t form = 0;                // its length in Tcl's form
    bool through_tcl = false;       // it holds a NUL or a character beyond U+FFFF
    bool whole = true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + length;
    const unsigned char* run = p;   // valid bytes not yet appended to `fixed`
    while (p < end) {
        nubo::Utf8Sequence s = *p < 0x80 ? nubo::Utf8Sequence{1, true}
                                         : nubo::utf8_sequence(p, end - p);
        size_t cost = !s.valid ? 3 : *p == 0 ? 2 : s.length == 4 ? 6 : s.length;
        if (cost > room - form) {
            whole = false;
            break;
        }
        form += cost;
        if (s.valid) {
            through_tcl = through_tcl || *p == 0 || s.length == 4;
        } else {
            fixed.append(reinterpret_cast<const char*>(run), p - run);
            fixed.append(kReplacement, 3);
            run = p + s.length;
        }
        p += s.length;
    }
    fixed.append(reinterpret_cast<const char*>(run), p - run);
    if (through_tcl)
        append_through_tcl(out, fixed, form);
    else if (out->empty())
        out->swap(fixed);
    else
        out->append(fixed);
    return whole;
}

Tcl_Obj* tcl_text_obj(const char* bytes, size_t length)
{
    if (length <= kTclTextMax && tcl_text_ready(bytes, length))
        return Tcl_NewStringObj(bytes, static_cast<int>(length));
    std::string text;
    tcl_text_append(&text, bytes, length);
    return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

char* tcl_text_copy(const char* text)
{
    return converted_copy(text, [](size_t n) { return Tcl_Alloc(static_cast<unsigned>(n)); });
}

char* tcl_text_strdup(const char* text)
{
    return converted_copy(text, [](size_t n) { return static_cast<char*>(std::malloc(n)); });
}

const char* utf8_from_tcl(const char* text, Tcl_DString* buffer, size_t* length)
{
    Tcl_DStringInit(buffer);
    size_t n = std::strlen(text);
    if (!tcl_text_ready(text, n)) {     // an interpreter's string is never past kTclTextMax
        text = Tcl_UtfToExternalDString(utf8_encoding(), text,
                                        static_cast<int>(std::min(n, kTclTextMax)), buffer);
        n = static_cast<size_t>(Tcl_DStringLength(buffer));
    }
    if (length)
        *length = n;
    return text;
}
