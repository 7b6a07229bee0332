// host/private_records.cpp: the one unit that reads Tk's and Tcl's private records (tkInt.h,
// tkCanvas.h, tclInt.h), each read behind the one release check, each with its public
// fallback. Tests: tests/host/private_records.test (the fallbacks), and the commands that use
// it in tests/host/canvas_events.test, canvas_text.test and bridge.test.
//
// Tk hands an event for a window first to the event handlers that the widget registered for
// itself (the window record's handler list), then to the `bind` scripts of the window's
// binding tags. A canvas's widget command has the canvas's record as its client data, and that
// record begins with the canvas's window and its widget command; a new item goes at the end of
// the record's display list.
#include "private_records.h"

#include <cstring>

#include <tcl.h>
#include <tk.h>
#include <tclInt.h>
#include <tkInt.h>
#include <tkCanvas.h>

namespace {

// The release check's answer, once Tk is there to be asked: the releases running in a process
// never change.
enum class Releases { unknown, ours, other };
Releases releases = Releases::unknown;

// The command procedure that Tk gives every canvas widget, once one canvas has been seen to
// have it; a command with that procedure is a canvas, and its client data the canvas's record.
Tcl_ObjCmdProc* canvas_command = nullptr;

// Runs before Tk's own handling of each event. Tk makes a window's input context while that
// handling finds TK_CHECKED_IC clear or the window's input-method generation behind the
// display's (the input method was opened again): for a window without a context, both are
// made current at its first event, and the flag is cleared again as the window takes the
// focus (FocusIn, which Tk also makes for the focus widget itself), so that Tk makes the
// context then and gives it the focus. A window that has a context is left to Tk.
int defer_input_context(ClientData interp, XEvent* event)
{
    // The release is asked at the first event, not as the handler is made: nothing reads the
    // window records before then.
    if (!private_records_readable(static_cast<Tcl_Interp*>(interp)))
        return 0;
    TkWindow* window =
        reinterpret_cast<TkWindow*>(Tk_IdToWindow(event->xany.display, event->xany.window));
    if (!window || window->inputContext || (window->flags & TK_ALREADY_DEAD))
        return 0;
    if (event->type == FocusIn) {
        window->flags &= ~TK_CHECKED_IC;
    } else {
        window->flags |= TK_CHECKED_IC;
        window->ximGeneration = window->dispPtr->ximGeneration;
    }
    return 0;
}

}  // namespace

bool private_records_readable(Tcl_Interp* interp)
{
    if (releases == Releases::unknown) {
        const char* tk = Tcl_PkgPresent(interp, "Tk", nullptr, 0);
        const char* tcl = Tcl_PkgPresent(interp, "Tcl", nullptr, 0);
        if (!tk || !tcl)
            Tcl_ResetResult(interp);    // the message of the one that is missing
        if (!tk)
            return false;               // asked again once Tk is loaded
        releases = std::strcmp(tk, TK_PATCH_LEVEL) == 0 && tcl
                           && std::strcmp(tcl, TCL_PATCH_LEVEL) == 0
                       ? Releases::ours
                       : Releases::other;
    }
    return releases == Releases::ours;
}

HandlerWalk clear_handler_events(Tcl_Interp* interp, Tk_Window window, ClientData owner,
                                 unsigned long events, Tk_EventProc** proc, ClientData* data)
{
    *proc = nullptr;
    *data = nullptr;
    if (!private_records_readable(interp))
        return HandlerWalk::unreadable;
    // A handler that another module added to the window keeps its events.
    bool found = false;
    TkEventHandler* serving = nullptr;
    for (TkEventHandler* handler = reinterpret_cast<TkWindow*>(window)->handlerList; handler;
         handler = handler->nextPtr) {
        if (handler->clientData != owner)
            continue;
        found = true;
        if (handler->mask & events)
            serving = handler;
    }
    if (!found)
        return HandlerWalk::no_handler;
    if (serving) {
        serving->mask &= ~events;
        *proc = serving->proc;
        *data = serving->clientData;
    }
    return HandlerWalk::cleared;
}

bool canvas_record_readable(Tcl_Interp* interp, Tcl_Obj* name, Tcl_Command token,
                            const Tcl_CmdInfo& info)
{
    if (canvas_command)
        return info.objProc == canvas_command;
    Tk_Window main_window = Tk_MainWindow(interp);
    Tk_Window window = main_window ? Tk_NameToWindow(interp, Tcl_GetString(name), main_window)
                                   : nullptr;
    Tcl_ResetResult(interp);
    if (!window || !Tk_Class(window) || std::strcmp(Tk_Class(window), "Canvas") != 0
        || !info.isNativeObjectProc || !info.objClientData || !private_records_readable(interp))
        return false;
    const TkCanvas* canvas = static_cast<const TkCanvas*>(info.objClientData);
    if (canvas->tkwin != window || canvas->widgetCmd != token)
        return false;
    canvas_command = info.objProc;
    return true;
}

Tk_Item* canvas_new_item(ClientData canvas, int id)
{
    Tk_Item* item = static_cast<const TkCanvas*>(canvas)->lastItemPtr;
    return item && item->id == id ? item : nullptr;
}

Tk_Item* canvas_first_item(ClientData canvas)
{
    return static_cast<const TkCanvas*>(canvas)->firstItemPtr;
}

// Tcl_UnsetVar2 makes a name object of its text and then makes these two calls of it.
void unset_by_name(Tcl_Interp* interp, Tcl_Obj* name)
{
    if (!private_records_readable(interp)) {
        Tcl_UnsetVar2(interp, Tcl_GetString(name), nullptr, 0);
        return;
    }
    Var* array = nullptr;
    Var* var = TclObjLookupVar(interp, name, nullptr, 0, nullptr, 0, 0, &array);
    if (var)
        TclPtrUnsetVar(interp, reinterpret_cast<Tcl_Var>(var), reinterpret_cast<Tcl_Var>(array),
                       name, nullptr, 0);
}

void defer_input_contexts(Tcl_Interp* interp)
{
    Tk_CreateGenericHandler(defer_input_context, interp);
}
