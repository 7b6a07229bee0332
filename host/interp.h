// host/interp.h: the one interpreter, with Tk loaded, that every host unit works in. Start-up
// makes it and shut-down deletes it; the host owns it for the whole run.
#ifndef PELARO_HOST_INTERP_H
#define PELARO_HOST_INTERP_H

#include <tcl.h>

/// The interpreter; NULL before start-up and after shut-down.
inline Tcl_Interp* interp = nullptr;

#endif
