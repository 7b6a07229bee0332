// host/canvas_events.cpp: canvas_no_pick, which takes a canvas's own pointer handling out of
// the way of its `bind` scripts. The canvas's handlers are found in Tk's private window record
// (private_records.cpp).
// Tests: tests/host/canvas_events.test.
//
// Tk hands an event for a window first to the event handlers that the widget registered for
// itself, then to the `bind` scripts of the window's binding tags; the two are apart. A canvas
// registers two handlers: one for exposure, structure (configure, destroy) and focus events,
// which draws and keeps the widget alive, and one for keys, buttons, crossings, motion and
// virtual events, which serves the bindings of items (`$c bind ITEM ...`) and the `current`
// tag. For every button press, button release, crossing and motion, that second handler looks
// for the topmost item under the pointer, visiting each item of the canvas: tens of
// milliseconds on a page of a few hundred thousand items, which a wheel notch pays twice. It
// also keeps the last pointer event, so as to pick another item when the current one goes.
//
// canvas_no_pick clears the button, crossing and motion bits from that one handler of that one
// canvas, so that it is not called for them; every other event it serves (keys for a focused
// item, virtual events) and the whole first handler are as Tk made them, and so is every other
// widget. What the canvas gives up: item bindings for pointer and crossing events, and the
// `current` tag, which from then on names no item. The browser's page canvas has neither: its
// pointer is answered by the window's own bindings over the link map.
//
// Tk never registers the handler again for a living canvas (item bindings, `configure` and
// the like change only the canvas's record), and the handler is freed with the window: Tk
// drops every handler of a window as it destroys it, whatever its mask.
#include "canvas_events.h"

#include <cstring>

#include <tcl.h>
#include <tk.h>

#include "command_result.h"
#include "private_records.h"

namespace {

// The events for which a canvas looks for the item under the pointer.
constexpr unsigned long kPickEvents = ButtonPressMask | ButtonReleaseMask | EnterWindowMask
                                      | LeaveWindowMask | PointerMotionMask | ButtonMotionMask
                                      | Button1MotionMask | Button2MotionMask | Button3MotionMask
                                      | Button4MotionMask | Button5MotionMask;

// The pointer leaves the canvas as far as the handler knows: an item that is `current` stops
// being it (its <Leave> binding runs), and the pointer event that the canvas keeps, to pick
// from again later, is one outside every item.
void leave(Tk_Window canvas, Tk_EventProc* proc, ClientData client_data)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    XCrossingEvent& crossing = event.xcrossing;
    crossing.type = LeaveNotify;
    crossing.serial = LastKnownRequestProcessed(Tk_Display(canvas));
    crossing.display = Tk_Display(canvas);
    crossing.window = Tk_WindowId(canvas);
    crossing.root = RootWindow(Tk_Display(canvas), Tk_ScreenNumber(canvas));
    crossing.time = CurrentTime;
    crossing.mode = NotifyNormal;
    crossing.detail = NotifyAncestor;
    crossing.same_screen = True;
    proc(client_data, &event);
}

}  // namespace

int tcl_canvas_no_pick(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    Tk_Window main_window = Tk_MainWindow(interp);
    Tk_Window canvas = main_window ? Tk_NameToWindow(interp, argv[1], main_window) : nullptr;
    Tcl_CmdInfo command;
    if (!canvas || !Tk_Class(canvas) || std::strcmp(Tk_Class(canvas), "Canvas") != 0
        || !Tcl_GetCommandInfo(interp, argv[1], &command))
        return fail(interp, "argument error");
    // The canvas's handlers are the ones registered with its widget record, which is also its
    // widget command's client data.
    Tk_EventProc* proc = nullptr;
    ClientData client_data = nullptr;
    switch (clear_handler_events(interp, canvas, command.objClientData, kPickEvents, &proc,
                                 &client_data)) {
    case HandlerWalk::unreadable:
        return done(interp, "1");
    case HandlerWalk::no_handler:
        return fail(interp, "argument error");
    case HandlerWalk::cleared:
        break;
    }
    // Last, since an item's <Leave> binding may do anything, even destroy the canvas.
    if (proc)
        leave(canvas, proc, client_data);
    return done(interp, "0");
}
