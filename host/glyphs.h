// host/glyphs.h: room in Xft's glyph cache for the glyphs of a page.
#ifndef PELARO_HOST_GLYPHS_H
#define PELARO_HOST_GLYPHS_H

#include <tcl.h>

/// The glyph memory that Xft may keep, for each font and for all fonts together, unless the
/// user's X resources set Xft.maxglyphmemory themselves.
constexpr long kGlyphMemory = 64L << 20;

/// Sizes Xft's glyph cache for the display of the interpreter's main window, by way of the
/// display's resource database. Must run after Tk_Init and before anything opens a font: Xft
/// reads its limits once, when a font is first opened on the display.
void size_glyph_cache(Tcl_Interp* interp);

#endif
