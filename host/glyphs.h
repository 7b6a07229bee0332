// host/glyphs.h: room in Xft's glyph cache for the glyphs of a page.
#ifndef PELARO_HOST_GLYPHS_H
#define PELARO_HOST_GLYPHS_H

#include <tcl.h>

/// Gives Xft's glyph cache on the main window's display 64 MiB, for each font and for all fonts
/// together, through the display's resource database; an Xft.maxglyphmemory of the user's own
/// stands. Must run after Tk_Init and before anything opens a font: Xft reads its limits once,
/// when the first font is opened on the display.
void size_glyph_cache(Tcl_Interp* interp);

#endif
