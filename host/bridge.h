// host/bridge.h: the HTML bridge: walks of the captured body through the tokenizer, each tag
// and text run handed to a script of the interface.
#ifndef PELARO_HOST_BRIDGE_H
#define PELARO_HOST_BRIDGE_H

#include <tcl.h>

/// True while a running walk reads `bytes`.
bool bridge_reads(const char* bytes);

/// The fetch state lets go of `bytes`, which a running walk reads: the outermost such walk
/// frees them (Tcl_Free) when it ends.
void bridge_adopt(char* bytes);

int tcl_nubo_parse_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_attr_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

/// stop_html_walk: the innermost running walk evaluates no script for the tokens that are left
/// (the one running finishes); Nubo_Parse_HTML still answers "0". Outside a walk it does
/// nothing. "0", or "argument error" when given any argument.
int tcl_stop_html_walk(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
