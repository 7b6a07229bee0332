// host/canvas_text.cpp: text_item, a canvas text item made together with the width of its
// text. Tests: tests/host/canvas_text.test.
//
// A canvas lays a text item out as it makes it: it measures every character, the same work that
// `font measure` does, and the item's box is the box of that layout, widened on either side by
// half the insertion cursor's width. For an item anchored at its top left corner at a whole x,
// the box runs from x - f to x + W + f, so the text's width W is x1 + x2 - 2x whatever f is: a
// caller that moves on by W has its text measured once instead of twice. The layout measures
// as font measure does but for three characters, which it lays out instead: a tab moves on to
// the next tab stop, and a line feed or a carriage return starts a new line. A text with any of
// them, placed at an x that is not a whole number or that lies so far out that the box's ends
// no longer fit the canvas's integers, or given options after which the box no longer tells
// its width (another anchor, a wrapping width, an angle, another -text), is measured with font
// measure itself.
//
// The box is read from the item's own record (Tk_Item, tk.h), found as the last item of the
// canvas's display list, where a new item goes. The canvas's record is private to Tk
// (private_records.cpp reads it): it is read only when the running Tk is the release whose
// headers this program was built with, and only when the item found there is the one just
// made. Otherwise the box comes from the canvas's bbox command, which costs about as much as
// measuring a short text again.
// Under the same conditions text_item keeps the -tags option from the canvas and gives the new
// item its tags itself, as Tk's option code does, in the item's tag space (Tk_Item): the
// canvas would split the value and look each tag up anew for every item, a good part of
// making one; text_item keeps the tags of the last value it was given.
#include "canvas_text.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <tcl.h>
#include <tk.h>

#include "command_result.h"
#include "private_records.h"

namespace {

// The words of the canvas commands that text_item evaluates, made once.
struct Words {
    Tcl_Obj* create;
    Tcl_Obj* text;
    Tcl_Obj* dash_text;
    Tcl_Obj* dash_anchor;
    Tcl_Obj* nw;
    Tcl_Obj* bbox;
    Tcl_Obj* itemcget;
    Tcl_Obj* dash_font;
    Tcl_Obj* font;
    Tcl_Obj* measure;
    Tcl_Obj* itemconfigure;
    Tcl_Obj* dash_tags;
};
Words words;

Tcl_Obj* kept(const char* text)
{
    Tcl_Obj* obj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(obj);
    return obj;
}

// True when the layout of `text` is not the one font measure makes.
bool laid_out_apart(Tcl_Obj* text)
{
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(text, &length);
    for (const char* p = bytes, *end = bytes + length; p < end; ++p)
        if (*p == '\t' || *p == '\n' || *p == '\r')
            return true;
    return false;
}

// Whether `option` names the canvas text option `name` as the canvas reads option names: in
// full, or cut to a prefix of at least one letter (an ambiguous one is the canvas's error).
bool names_option(Tcl_Obj* option, const char* name)
{
    int length = 0;
    const char* text = Tcl_GetStringFromObj(option, &length);
    return length >= 2 && static_cast<size_t>(length) <= std::strlen(name)
           && std::strncmp(text, name, length) == 0;
}

// True when among the options (name, value pairs) one makes the item's box tell something other
// than its text's width: an anchor other than the top left corner, a width to wrap at, an angle,
// or a -text other than the one to measure.
bool box_misleads(int count, Tcl_Obj* const options[])
{
    for (int i = 0; i + 1 < count; i += 2) {
        if (names_option(options[i], "-anchor")) {
            if (std::strcmp(Tcl_GetString(options[i + 1]), "nw") != 0)
                return true;
        } else if (names_option(options[i], "-width") || names_option(options[i], "-angle")
                   || names_option(options[i], "-text")) {
            return true;
        }
    }
    return false;
}

// The box's ends are the canvas's integers: x - f and x + W + f are trusted only where they
// cannot have wrapped.
constexpr Tcl_WideInt kBoxedReach = 1 << 30;

// Evaluates the words in the caller's frame; the result stays in the interpreter.
int evaluate(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> list)
{
    return Tcl_EvalObjv(interp, static_cast<int>(list.size()),
                        const_cast<Tcl_Obj**>(list.begin()), 0);
}

// The width of the item's text in its font, by font measure.
int measured_width(Tcl_Interp* interp, Tcl_Obj* canvas, Tcl_Obj* id, Tcl_Obj* text, int* width)
{
    if (evaluate(interp, {canvas, words.itemcget, id, words.dash_font}) != TCL_OK)
        return TCL_ERROR;
    Tcl_Obj* font = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(font);
    int code = evaluate(interp, {words.font, words.measure, font, text});
    Tcl_DecrRefCount(font);
    if (code != TCL_OK)
        return code;
    return Tcl_GetIntFromObj(interp, Tcl_GetObjResult(interp), width);
}

// The box of item `id` by the canvas's bbox command: false when it has none.
bool asked_box(Tcl_Interp* interp, Tcl_Obj* canvas, Tcl_Obj* id, Tcl_WideInt* x1,
               Tcl_WideInt* x2)
{
    Tcl_Obj** box = nullptr;
    int n = 0;
    bool found = evaluate(interp, {canvas, words.bbox, id}) == TCL_OK
                 && Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(interp), &n, &box) == TCL_OK
                 && n == 4 && Tcl_GetWideIntFromObj(nullptr, box[0], x1) == TCL_OK
                 && Tcl_GetWideIntFromObj(nullptr, box[2], x2) == TCL_OK;
    Tcl_ResetResult(interp);
    return found;
}

bool is_tags(Tcl_Obj* option)
{
    return option == words.dash_tags || std::strcmp(Tcl_GetString(option), "-tags") == 0;
}

// The value of the one -tags option among the options, when it is a list: NULL when there is
// none, more than one, or one that is no list (the canvas then has it, and says what is wrong).
Tcl_Obj* tags_option(int count, Tcl_Obj* const options[])
{
    Tcl_Obj* found = nullptr;
    for (int i = 0; i < count; i += 2) {
        if (!is_tags(options[i]))
            continue;
        if (found)
            return nullptr;
        found = options[i + 1];
    }
    int length = 0;
    if (found && Tcl_ListObjLength(nullptr, found, &length) != TCL_OK)
        return nullptr;
    return found;
}

// The tags of the last -tags value given, as the canvas's identifiers. The value is held, so
// that it stays what it was: an object that is shared is never changed in place.
struct Tags {
    Tcl_Obj* value = nullptr;
    std::vector<Tk_Uid> uids;
};
Tags last_tags;

// Gives a new item, which has no tags yet, the tags of a -tags value as the canvas would: each
// tag's identifier in the item's tag space, in order. Tk parses the value anew for every item;
// here the identifiers of the last value serve again. False when the item is unknown or its
// static tag space is too small, and the canvas is to be asked instead.
bool give_tags(Tk_Item* item, Tcl_Obj* value)
{
    if (value != last_tags.value) {
        Tcl_Obj** elements = nullptr;
        int n = 0;
        Tcl_ListObjGetElements(nullptr, value, &n, &elements);
        Tcl_IncrRefCount(value);
        if (last_tags.value)
            Tcl_DecrRefCount(last_tags.value);
        last_tags.value = value;
        last_tags.uids.clear();
        for (int i = 0; i < n; ++i)
            last_tags.uids.push_back(Tk_GetUid(Tcl_GetString(elements[i])));
    }
    const int n = static_cast<int>(last_tags.uids.size());
    if (!item || item->numTags != 0 || n > item->tagSpace)
        return false;
    std::copy(last_tags.uids.begin(), last_tags.uids.end(), item->tagPtr);
    item->numTags = n;
    return true;
}

}  // namespace

int tcl_text_item(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 6 || (objc - 6) % 2 != 0)
        return fail(interp, "argument error");
    if (!words.create)
        words = Words{kept("create"), kept("text"), kept("-text"), kept("-anchor"), kept("nw"),
                      kept("bbox"), kept("itemcget"), kept("-font"), kept("::font"),
                      kept("measure"), kept("itemconfigure"), kept("-tags")};
    Tcl_Obj* canvas = objv[1];
    Tcl_Obj* text = objv[4];
    Tcl_Command token = Tcl_GetCommandFromObj(interp, canvas);
    Tcl_CmdInfo info;
    if (!token || !Tcl_GetCommandInfoFromToken(token, &info))
        return fail(interp, "argument error");
    bool readable = canvas_record_readable(interp, canvas, token, info);
    Tcl_Obj* tags = readable ? tags_option(objc - 6, objv + 6) : nullptr;

    // CANVAS create text X Y -text TEXT -anchor nw OPTION VALUE ..., without the -tags that
    // text_item gives the item itself.
    const int n = 9 + (objc - 6) - (tags ? 2 : 0);
    Tcl_Obj* few[32];
    std::vector<Tcl_Obj*> many;
    Tcl_Obj** command = few;
    if (n > 32) {
        many.resize(n);
        command = many.data();
    }
    Tcl_Obj* head[] = {canvas, words.create, words.text, objv[2], objv[3], words.dash_text, text,
                       words.dash_anchor, words.nw};
    Tcl_Obj** end = std::copy(std::begin(head), std::end(head), command);
    for (int i = 6; i < objc; i += 2) {
        if (objv[i + 1] == tags && is_tags(objv[i]))
            continue;
        *end++ = objv[i];
        *end++ = objv[i + 1];
    }
    int code = readable ? info.objProc(info.objClientData, interp, n, command)
                        : Tcl_EvalObjv(interp, n, command, 0);
    if (code != TCL_OK)
        return code;
    Tcl_Obj* id = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(id);

    int number = 0;
    Tk_Item* item = readable && Tcl_GetIntFromObj(nullptr, id, &number) == TCL_OK
                        ? canvas_new_item(info.objClientData, number)
                        : nullptr;
    if (tags && !give_tags(item, tags)) {
        code = evaluate(interp, {canvas, words.itemconfigure, id, words.dash_tags, tags});
        if (code != TCL_OK) {
            Tcl_DecrRefCount(id);
            return code;
        }
    }

    Tcl_WideInt x = 0;
    Tcl_WideInt x1 = 0;
    Tcl_WideInt x2 = 0;
    bool boxed = false;
    if (Tcl_GetWideIntFromObj(nullptr, objv[2], &x) == TCL_OK && x >= -kBoxedReach
        && x <= kBoxedReach && !laid_out_apart(text) && !box_misleads(objc - 6, objv + 6)) {
        if (item) {
            x1 = item->x1;
            x2 = item->x2;
            boxed = item->x1 < item->x2 && item->y1 < item->y2;
        } else {
            boxed = asked_box(interp, canvas, id, &x1, &x2);
        }
    }
    int width = 0;
    if (boxed && x1 <= x && x1 + x2 - 2 * x >= 0 && x1 + x2 - 2 * x <= kBoxedReach) {
        width = static_cast<int>(x1 + x2 - 2 * x);
    } else if ((code = measured_width(interp, canvas, id, text, &width)) != TCL_OK) {
        Tcl_DecrRefCount(id);
        return code;
    }
    if (!Tcl_ObjSetVar2(interp, objv[5], nullptr, Tcl_NewIntObj(width), TCL_LEAVE_ERR_MSG)) {
        Tcl_DecrRefCount(id);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, id);
    Tcl_DecrRefCount(id);
    return TCL_OK;
}
