// tests/host/tcl_text_fuzz.cpp: libFuzzer target for page bytes on their way into Tcl. The
// bytes are sniffed, decoded and tokenized as a walk does; the raw bytes, every tag name,
// attribute text, attribute value and text run are converted into Tcl's form and lowered
// (Tcl_UtfToLower, and `string tolower` in a plain interpreter without Tk). Checks: converted
// text is Tcl's form (back to UTF-8 it is valid UTF-8, and converting that again gives the
// same bytes), valid UTF-8 comes back unchanged, Tcl counts one character per UTF-16 unit,
// lowering stays inside the string, and a cut conversion is a whole-character prefix.
#include "tcl_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcl.h>

#include "nubo.h"

namespace {

Tcl_Interp* plain_interp()
{
    static Tcl_Interp* interp = [] {
        Tcl_FindExecutable(nullptr);
        return Tcl_CreateInterp();
    }();
    return interp;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// UTF-16 units of valid UTF-8: one per character, two beyond U+FFFF.
size_t utf16_units(const std::string& utf8)
{
    size_t units = 0;
    for (unsigned char c : utf8)
        units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return units;
}

// Back from Tcl's form to UTF-8, with the NUL that C0 80 stands for.
std::string to_utf8(const std::string& form)
{
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    static Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    Tcl_UtfToExternalDString(utf8, form.data(), static_cast<int>(form.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return out;
}

// Lowers a copy in place behind which sit guard bytes that Tcl must not touch.
void lower_in_place(const std::string& form)
{
    static const char kGuard[8] = {'g', 'u', 'a', 'r', 'd', '!', '!', '!'};
    std::string block = form + '\0' + std::string(kGuard, sizeof kGuard);
    int length = Tcl_UtfToLower(&block[0]);
    check(length >= 0 && static_cast<size_t>(length) <= form.size());
    check(std::memcmp(block.data() + form.size() + 1, kGuard, sizeof kGuard) == 0);
}

void lower_in_interp(const char* bytes, size_t length)
{
    Tcl_Obj* words[3] = {Tcl_NewStringObj("string", -1), Tcl_NewStringObj("tolower", -1),
                         tcl_text_obj(bytes, length)};
    for (Tcl_Obj* word : words)
        Tcl_IncrRefCount(word);
    check(Tcl_EvalObjv(plain_interp(), 3, words, 0) == TCL_OK);
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
}

// Every check on one piece of text from the network.
void convert(const char* bytes, size_t length)
{
    std::string form;
    check(tcl_text_append(&form, bytes, length));
    std::string utf8 = to_utf8(form);
    check(utf8_valid(utf8.data(), utf8.size()));
    if (utf8_valid(bytes, length))
        check(utf8 == std::string(bytes, length));
    if (tcl_text_ready(bytes, length))
        check(form == std::string(bytes, length));
    std::string again;
    check(tcl_text_append(&again, utf8.data(), utf8.size()) && again == form);
    check(static_cast<size_t>(Tcl_NumUtfChars(form.data(), static_cast<int>(form.size())))
          == utf16_units(utf8));
    lower_in_place(form);
    lower_in_interp(bytes, length);
    for (size_t limit : {size_t(0), size_t(1), length / 2, length}) {
        std::string cut;
        bool whole = tcl_text_append(&cut, bytes, length, limit);
        check(cut.size() <= limit && form.compare(0, cut.size(), cut) == 0);
        check(whole == (cut == form));
        std::string back = to_utf8(cut);
        check(utf8_valid(back.data(), back.size()));
    }
}

void on_tag(const char* name, const char* attributes)
{
    convert(name, std::strlen(name));
    if (!attributes)
        return;
    convert(attributes, std::strlen(attributes));
    // Nubo_Attr_HTML's way: the attribute text back from Tcl's form, the value into it.
    char* text = tcl_text_copy(attributes);
    Tcl_DString ds;
    const char* value = Nubo_Tag_Attr(utf8_from_tcl(text, &ds), "title");
    if (value)
        convert(value, std::strlen(value));
    Tcl_DStringFree(&ds);
    Tcl_Free(text);
}

void on_text(const char* text)
{
    convert(text, std::strlen(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plain_interp();
    const char* bytes = reinterpret_cast<const char*>(data);
    convert(bytes, size);
    const char* const content_types[] = {nullptr, "text/html; charset=latin1",
                                         "text/html; charset=shift_jis"};
    const char* encoding = Nubo_Sniff_Encoding(bytes, size, content_types[size % 3], 1);
    size_t length = 0;
    char* text = Nubo_Decode(bytes, size, encoding, &length);
    check(text != nullptr);
    Nubo_Tag_Parse(text, length, on_tag, on_text);
    std::free(text);
    return 0;
}
