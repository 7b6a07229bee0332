// host/canvas_text.h: text_item, which draws a canvas text item and gives back the width of its
// text, so that a caller that moves on by that width has the text laid out once, not twice.
#ifndef PELARO_HOST_CANVAS_TEXT_H
#define PELARO_HOST_CANVAS_TEXT_H

#include <tcl.h>

/// The script command text_item CANVAS X Y TEXT WIDTHVAR ?OPTION VALUE ...?: makes the item
/// that `CANVAS create text X Y -text TEXT -anchor nw OPTION VALUE ...` makes and returns its
/// id, as that command does; WIDTHVAR (a variable of the caller's frame) is set to what
/// `font measure` gives for TEXT in the item's font. The item's box gives it while the item is
/// one unturned line anchored at its top left corner; after -anchor other than nw, -angle,
/// -width or another -text, or at an x far out, font measure itself is asked.
/// "argument error" (ERROR) for a wrong word count or a CANVAS that is not a canvas widget;
/// the canvas's own error when it refuses the item, and then no variable is set.
int tcl_text_item(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

#endif
