// host/bridge.h: the HTML bridge: walks of the captured body through the tokenizer, each tag
// and text run handed to a script of the interface.
#ifndef PELARO_HOST_BRIDGE_H
#define PELARO_HOST_BRIDGE_H

#include <tcl.h>

int tcl_nubo_parse_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_attr_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

/// watch_html_walk WEIGHT SCRIPT: the innermost running walk (or, asked between walks, the
/// next walk to start) evaluates SCRIPT once, in its frame, for the first token that takes it
/// past WEIGHT more from now: a tag weighs 1, a text run its length in bytes and 1 more. The
/// token's variables are set, and its own script runs after SCRIPT unless SCRIPT ends with
/// continue or stops the walk. A later call replaces a watch that has not run yet. "0", or
/// "argument error" for a wrong word count or a WEIGHT that is not a whole number from 0 up.
int tcl_watch_html_walk(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

/// stop_html_walk: the innermost running walk evaluates no script for the tokens that are left
/// (the one running finishes); Nubo_Parse_HTML still answers "0". Outside a walk it does
/// nothing. "0", or "argument error" when given any argument.
int tcl_stop_html_walk(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
