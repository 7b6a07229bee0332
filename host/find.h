// host/find.h: text_find, the search of find in page: the first or last occurrence of a text in
// another in time linear in their lengths, where Tcl's own search compares at every position.
#ifndef PELARO_HOST_FIND_H
#define PELARO_HOST_FIND_H

#include <tcl.h>

/// The script command text_find first|last NEEDLE TEXT ?INDEX?: what `string first NEEDLE TEXT
/// ?INDEX?` and `string last NEEDLE TEXT ?INDEX?` return (the first match starting at INDEX or
/// after it; the last one ending at INDEX or
/// before it; -1 for none or an empty NEEDLE),
/// found by Knuth, Morris and Pratt's scan. INDEX is an integer; "argument error" (ERROR) for
/// a wrong word count, another direction or an INDEX that is not an integer.
int tcl_text_find(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

#endif
