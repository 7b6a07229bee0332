// host/fetch.h: the fetch commands and the fetch state they capture a response into.
#ifndef PELARO_HOST_FETCH_H
#define PELARO_HOST_FETCH_H

#include <cstddef>

#include <tcl.h>

/// Sets the fetch state up for the first fetch: no client, no body, the empty content type.
void fetch_start();

/// The captured body (no terminator; NULL when there is none) and its length.
const char* fetch_body(size_t* length);

/// The charset parameter of the current response's own Content-Type field, as it came; NULL
/// when that response had no such field or parameter, or when the body or the type was set by
/// the script. A redirection's fields never give it, nor does an earlier fetch.
const char* fetch_charset();

int tcl_nubo_library_init(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_create(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_send_request(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_set_method(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_set_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_parsed_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_attr(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_set_internal(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
