// host/server_time.cpp: server_time, the X server's clock now, in the milliseconds that stamp
// its input events; Tcl's clock is another clock, and Tk has no command that reads this one.
// Tests: tests/host/server_time.test.
#include "server_time.h"

#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include "command_result.h"

namespace {

// A window of our own, never mapped, that hears only of changes to its properties, and the
// property whose changes stamp the time. Both live as long as the display connection.
Window clock_window = None;
Atom clock_property = None;

Bool is_clock_change(Display*, XEvent* event, XPointer)
{
    return event->type == PropertyNotify && event->xproperty.window == clock_window &&
           event->xproperty.atom == clock_property;
}

}  // namespace

// A zero-length append changes no property but makes the server send PropertyNotify, stamped
// with the server's time when it carried the request out (the ICCCM's way to a timestamp).
// XIfEvent waits for that event and takes it alone out of Xlib's queue: every event that came
// before it stays queued, in order, and Tk handles it as it would have.
int tcl_server_time(ClientData, Tcl_Interp* interp, int argc, const char*[])
{
    if (argc != 1)
        return fail(interp, "argument error");
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;           // Tk_MainWindow has said why
    Display* display = Tk_Display(main);
    if (clock_window == None) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        clock_window = XCreateWindow(display, RootWindow(display, Tk_ScreenNumber(main)), 0, 0,
                                     1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                     CWEventMask, &attributes);
        clock_property = XInternAtom(display, "PELARO_CLOCK", False);
    }
    static const unsigned char nothing = 0;
    XChangeProperty(display, clock_window, clock_property, XA_STRING, 8, PropModeAppend,
                    &nothing, 0);
    XEvent event;
    XIfEvent(display, &event, is_clock_change, nullptr);
    return done_dynamic(interp, tcl_copy(std::to_string(event.xproperty.time).c_str()));
}
