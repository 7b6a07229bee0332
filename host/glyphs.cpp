// host/glyphs.cpp: room in Xft's glyph cache for the glyphs of a page.
//
// Tk measures and draws text through Xft, which keeps every glyph it has rendered in a cache
// of 1 MiB per font and 4 MiB for all fonts by default. A glyph of a CJK ideograph at 14
// points takes about 430 bytes there, at 34 points about 2.3 KB, so a page of a few thousand
// distinct ideographs already overflows a font's share: from then on every glyph that is
// looked up evicts another one, each lookup renders its glyph again, and measuring or drawing
// one long run costs seconds instead of milliseconds (a page of 16,384 distinct ideographs
// took over a minute to load here, and as long again for each redraw). kGlyphMemory holds every
// CJK unified ideograph at the largest heading size; memory is only taken as glyphs are used.
// Tests: tests/host/glyphs.test.
#include "glyphs.h"

#include <cstdio>

#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

namespace {

constexpr long kGlyphMemory = 64L << 20;

}  // namespace

void size_glyph_cache(Tcl_Interp* interp)
{
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return;
    Display* display = Tk_Display(main);
    // The first XGetDefault reads the user's resources into the display's database, so the
    // entry below is added to them rather than taking their place; a value of the user's own
    // is left as it is.
    if (XGetDefault(display, "Xft", "maxglyphmemory"))
        return;
    char value[24];
    std::snprintf(value, sizeof value, "%ld", kGlyphMemory);
    // The entry goes into the display's own database in place: XrmSetDatabase would destroy
    // the database that XGetDefault made before taking the one given, the same one here.
    XrmDatabase resources = XrmGetDatabase(display);
    bool had_resources = resources != nullptr;
    XrmPutStringResource(&resources, "Xft.maxglyphmemory", value);
    if (!had_resources)
        XrmSetDatabase(display, resources);
}
