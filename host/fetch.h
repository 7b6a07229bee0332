// host/fetch.h: the fetch commands and the fetch state they capture a response into (its body
// in response.h).
#ifndef PELARO_HOST_FETCH_H
#define PELARO_HOST_FETCH_H

#include <tcl.h>

/// Sets the fetch state up for the first fetch: no client, no body, the empty content type.
void fetch_start();

int tcl_nubo_library_init(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_create(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_send_request(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_set_method(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_set_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_parsed_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_nubo_attr(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int tcl_set_internal(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
