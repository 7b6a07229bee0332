// host/i18n.h: the browser's message lookup, over the catalog named "pelaro".
#ifndef PELARO_HOST_I18N_H
#define PELARO_HOST_I18N_H

#include <tcl.h>

#include "parlo.h"

/// The browser's catalog; NULL while none is open. Never released: it lives with the program.
extern struct i18n* i18n;

/// Set until the first lookup has tried to open the catalog; a failed try is not repeated.
extern bool open_catalog;

/// The catalog's text for `key`, valid for the rest of the program, or `fallback` itself when
/// there is no catalog or it lacks the key. The first call opens the catalog.
const char* get_message(const char* key, const char* fallback);

/// The script command get_message KEY FALLBACK: the text for KEY, or FALLBACK.
int tcl_get_message(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
