// host/server_time.h: server_time, the X server's clock as it stamps input events.
#ifndef PELARO_HOST_SERVER_TIME_H
#define PELARO_HOST_SERVER_TIME_H

#include <tcl.h>

/// The script command server_time: the X server's time now, in the milliseconds of the time
/// field of its events (%t in a binding). A round trip to the server; events that arrive
/// meanwhile stay queued for Tk.
int tcl_server_time(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
