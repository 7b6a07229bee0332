// host/i18n.cpp: get_message, the browser's one message lookup, and the script command over it.
// Finding and reading the catalog is the catalog library's; this unit only opens it once.
// Tests: tests/host/i18n.test.
#include "i18n.h"

#include <clocale>
#include <cstring>

#include "command_result.h"
#include "tcl_text.h"

struct i18n* i18n = nullptr;
bool open_catalog = true;

const char* get_message(const char* key, const char* fallback)
{
    if (open_catalog) {
        open_catalog = false;       // one attempt per process, even when it fails
        std::setlocale(LC_ALL, "");
        i18n = parlo_open("pelaro");
    }
    if (!i18n)
        return fallback;
    return parlo_get(i18n, key, fallback);
}

int tcl_get_message(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    const char* text = get_message(argv[1], argv[2]);
    // A catalog's text is UTF-8 as the file holds it; the interpreter takes it in its own form
    // (a character beyond U+FFFF, or a byte that is no UTF-8, would otherwise reach Tcl raw).
    if (text == argv[2] || tcl_text_ready(text, std::strlen(text)))
        return done(interp, text);      // copied
    return done_dynamic(interp, tcl_text_copy(text));
}
