// host/page_text.h: page_runs, which reads the runs of text a canvas holds, in drawing order,
// as the reading aids (find, the selection) read the drawn page: one walk of the canvas's
// items, where a script asks the canvas four questions about each of them.
#ifndef PELARO_HOST_PAGE_TEXT_H
#define PELARO_HOST_PAGE_TEXT_H

#include <tcl.h>

/// The script command page_runs CANVAS TAG: the items of CANVAS that carry TAG, as a list of
/// names and values: first and last (the ids of the first and last such item, "" for none);
/// text (the text items' texts, those drawn with the same y joined as one line, the lines by
/// a newline); run_start, run_item, run_x and run_font (for each text item, where its text
/// begins in text, its id, its x and its font as itemcget gives it); line_start, line_run,
/// line_y and line_height (for each line, where it begins in text, its first run, its y and
/// the largest linespace of its runs' fonts). Offsets count characters. "unreadable" (ERROR)
/// when the canvas's record cannot be read (another release of Tk; the caller then asks the
/// canvas itself), "argument error" (ERROR) for a wrong word count or a CANVAS that is not a
/// canvas.
int tcl_page_runs(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

#endif
