// host/tcl_text.h: text from the network in the form Tcl 8.6 keeps its strings in. Tcl's
// internal form is not raw UTF-8: NUL is C0 80 and a character beyond U+FFFF is a pair of
// encoded surrogates; bytes in any other form can make Tcl read or write past a string.
// Needs Tcl only, not Tk.
#ifndef PELARO_HOST_TCL_TEXT_H
#define PELARO_HOST_TCL_TEXT_H

#include <climits>
#include <cstddef>
#include <string>

#include <tcl.h>

/// The most bytes a converted text may take: a Tcl string's length is an int.
constexpr size_t kTclTextMax = INT_MAX;

/// True when `length` bytes are valid UTF-8 (the WHATWG decoder's rules: no overlong form, no
/// encoded surrogate, nothing past U+10FFFF, nothing cut short).
bool utf8_valid(const char* bytes, size_t length);

/// True when `length` bytes already are Tcl's internal form as UTF-8 text: valid UTF-8 with no
/// NUL and no character beyond U+FFFF. ASCII text is checked eight bytes at a time.
bool tcl_text_ready(const char* bytes, size_t length);

/// Appends `length` bytes of UTF-8 text to *out in Tcl's internal form: every invalid sequence
/// becomes U+FFFD (one per maximal bad subpart, as the WHATWG decoder does), NUL becomes C0 80
/// and characters beyond U+FFFF come as Tcl's own UTF-8 conversion gives them. It stops before
/// the first character that would take *out past `limit` bytes and then returns false.
bool tcl_text_append(std::string* out, const char* bytes, size_t length,
                     size_t limit = kTclTextMax);

/// A new string object (reference count 0) holding the text in Tcl's form, cut to
/// kTclTextMax bytes.
Tcl_Obj* tcl_text_obj(const char* bytes, size_t length);

/// The NUL-terminated `text` in Tcl's form, in a Tcl_Alloc block that the caller hands to the
/// interpreter (a dynamic result) or frees with Tcl_Free.
char* tcl_text_copy(const char* text);

/// The NUL-terminated `text` in Tcl's form, from malloc; the caller frees it. NULL when memory
/// ran out.
char* tcl_text_strdup(const char* text);

/// A string of the interpreter as UTF-8 (of *length bytes when `length` is given; a NUL in
/// the text is a 0 byte there): `text` itself when the two forms agree, else its conversion,
/// kept in *buffer. The caller frees *buffer with Tcl_DStringFree in either case.
const char* utf8_from_tcl(const char* text, Tcl_DString* buffer, size_t* length = nullptr);

#endif
