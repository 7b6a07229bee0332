// host/lean_start.h: what the browser's start-up leaves out of a stock Tk start, where nothing
// the user sees changes: Xlib's Compose table read from a cache, ttk's themes and Tk's
// message catalogs loaded on their first use, input contexts made as windows take the focus.
#ifndef PELARO_HOST_LEAN_START_H
#define PELARO_HOST_LEAN_START_H

#include <tcl.h>

/// Points XCOMPOSECACHE at the user's own cache folder ($XDG_CACHE_HOME, else ~/.cache, then
/// pelaro/compose), made with mode 0700 where missing, so that Xlib reads the Compose table
/// from its cache instead of parsing it again at every start. A value the user set is left as
/// it is; a folder that cannot be made or written leaves the variable unset, silently. Called
/// before the display is opened.
void use_compose_cache();

/// Defines Tk's initialisation (tkInit) for Tk_Init: tk.tcl as Tk ships it, with ttk's
/// themes and bindings and Tk's message catalogs left until something uses them. When tk.tcl
/// is not the one this knows, Tk's stock initialisation runs instead.
void define_lean_tk_init(Tcl_Interp* interp);

#endif
