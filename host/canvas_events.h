// host/canvas_events.h: canvas_no_pick, which leaves a canvas's pointer events to its `bind`
// scripts alone, so that they cost the same on a canvas of any size.
#ifndef PELARO_HOST_CANVAS_EVENTS_H
#define PELARO_HOST_CANVAS_EVENTS_H

#include <tcl.h>

/// The script command canvas_no_pick PATH: the canvas PATH no longer looks for the item under
/// the pointer. "0" when done (also when it was done before), "1" when the running Tk is not
/// the one this program was built against and the canvas is left as Tk made it; "argument
/// error" (ERROR) for a wrong word count or a PATH that is not a canvas widget.
int tcl_canvas_no_pick(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
