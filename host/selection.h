// host/selection.h: selection_serve, which serves a selection (PRIMARY, CLIPBOARD) of a window
// as real UTF-8 for UTF8_STRING. Tk's own handlers hand Tcl's internal form on, in which a
// character beyond U+FFFF is a pair of separately encoded surrogates (ed a0 bd ed b8 80 for
// U+1F600, where UTF-8 is f0 9f 98 80).
#ifndef PELARO_HOST_SELECTION_H
#define PELARO_HOST_SELECTION_H

#include <string>

#include <tcl.h>

/// The script command selection_serve WINDOW SELECTION COMMAND: makes WINDOW serve SELECTION,
/// while WINDOW owns it, for the targets UTF8_STRING (as UTF-8) and STRING (as Latin-1, each
/// character outside it a "?"). COMMAND, a script evaluated at the global level, gives the
/// text when a transfer begins; its error refuses the request. A transfer in pieces goes on
/// from that text, so that a change of the selection (a new page) cannot cut it short. "argument error" (ERROR) for a wrong word count or a WINDOW that is not a window.
int tcl_selection_serve(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

/// The forms a served text takes: UTF-8; Tcl's internal form with every character beyond
/// U+00FF a "?", which Tk converts to Latin-1.
enum class SelectionForm { utf8, latin1 };

/// The `length` bytes of Tcl's internal form at `text` in the given form: a surrogate pair (or
/// a four-byte sequence) is the character it stands for, and C0 80, a lone surrogate or a
/// byte that begins no character is U+FFFD.
std::string selection_text(const char* text, size_t length, SelectionForm form);

#endif
