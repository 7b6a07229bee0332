// host/private_records.h: what the host reads from Tk's and Tcl's private records: the window
// record's event handlers and input-method fields (tkInt.h), a canvas's record and the item it
// made last (tkCanvas.h), and Tcl's own variable functions (tclInt.h). Their layouts may change
// from one release to the next, so each is used only when the running Tcl and Tk are the
// releases whose headers this program was built with; otherwise each has its public fallback,
// said below. No other unit sees those headers.
#ifndef PELARO_HOST_PRIVATE_RECORDS_H
#define PELARO_HOST_PRIVATE_RECORDS_H

#include <tcl.h>
#include <tk.h>

/// The one release check: true when the running Tcl and Tk are the releases this program was
/// built against, and their private records can be read. False while Tk is not loaded.
bool private_records_readable(Tcl_Interp* interp);

/// What clear_handler_events did.
enum class HandlerWalk {
    unreadable,     // the records cannot be read: the window keeps its handlers as Tk made them
    no_handler,     // the window has no handler registered with that client data
    cleared,        // done (also when no such handler served any of the events)
};

/// Takes `events` off the event mask of the one handler of `window` that was registered with
/// `owner` (a widget's record) and serves any of them, so that Tk no longer calls it for them;
/// that handler's procedure and client data in *proc and *data, which are null when no
/// handler of `owner` served any of them. There is no public way to do this: the fallback is
/// to leave the window as it is.
HandlerWalk clear_handler_events(Tcl_Interp* interp, Tk_Window window, ClientData owner,
                                 unsigned long events, Tk_EventProc** proc, ClientData* data);

/// Whether the command `info` (token `token`, named `name`) is the widget command of a canvas
/// whose record can be read, its client data that record. False for any other command, and
/// for every command when the records cannot be read: the command is then evaluated as any
/// other (Tcl_EvalObjv) and asked for what the record would have told.
bool canvas_record_readable(Tcl_Interp* interp, Tcl_Obj* name, Tcl_Command token,
                            const Tcl_CmdInfo& info);

/// The item that the canvas whose record is `canvas` (canvas_record_readable) made last, the
/// last of its display list, when its id is `id`; else NULL, and the caller asks the canvas's
/// own commands (bbox, itemconfigure) instead.
Tk_Item* canvas_new_item(ClientData canvas, int id);

/// The first item of the display list of the canvas whose record is `canvas`
/// (canvas_record_readable); NULL when the canvas holds none.
Tk_Item* canvas_first_item(ClientData canvas);

/// Unsets the variable `name` in the current frame as Tcl_UnsetVar2 does with flags 0 (its
/// traces run, a variable that is gone is no error), but through the name object, which
/// Tcl_UnsetVar2 makes anew from its text at every call. The fallback is Tcl_UnsetVar2.
void unset_by_name(Tcl_Interp* interp, Tcl_Obj* name);

/// Makes each window's input context when the window first takes the focus instead of at its
/// first event, as Tk does on its own, through the window record's input-method fields. Called
/// once Tk has started, before any window is shown. When the records cannot be read, Tk makes
/// the contexts as it does on its own.
void defer_input_contexts(Tcl_Interp* interp);

#endif
