// host/bridge.cpp: Nubo_Parse_HTML, Nubo_Attr_HTML, watch_html_walk and stop_html_walk. A walk
// tokenizes the captured body and hands each tag and text run to the interface's scripts
// through the callback variables tagname, tagattr and data, set in the frame of the procedure
// that started the walk. A script can have the walk call it back once the tokens have weighed
// enough, and can end the walk early. Each token's variables are unset by their name objects
// (private_records.cpp), as Tcl_UnsetVar2 unsets them, without a name made anew.
// Tests: tests/host/bridge.test.
#include "bridge.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "command_result.h"
#include "interp.h"
#include "nubo.h"
#include "private_records.h"
#include "response.h"
#include "tcl_text.h"

namespace {

// One running Nubo_Parse_HTML call. Walks nest when a script walks again; each keeps its own
// scripts, and a body replaced while a walk reads it stays alive until that walk ends.
struct Walk {
    Tcl_Obj* tag_script;
    Tcl_Obj* text_script;
    const char* bytes;              // the response's body, held while the walk reads it in place
    char* decoded;                  // the body decoded to UTF-8 (malloc), when it needed that
    bool stopped;                   // set by stop_html_walk: no script runs for the rest
    Tcl_Obj* watch;                 // watch_html_walk's script while it waits (the walk's own
                                    // reference), else null
    long long watch_left;           // the weight the tokens may still take before it runs
    Walk* outer;
};
Walk* walk = nullptr;

// A watch asked for between walks, which the next walk to start takes over.
Tcl_Obj* pending_watch = nullptr;
long long pending_weight = 0;

// The longest slice of a text run that one evaluation of the text script is given (textfunc),
// and the bytes by which a slice may pass it to end before a character's first byte.
constexpr size_t kTextSlice = 1 << 16;
constexpr size_t kSliceSlack = 8;

// What every walk uses, made by the first: the names of the callback variables. Setting and
// unsetting through them spares a name object per variable and token, and Tcl keeps in each
// where it found the variable in the frame of the last lookup.
struct Names {
    Tcl_Obj* tagname;
    Tcl_Obj* tagattr;
    Tcl_Obj* data;
    Tcl_Obj* empty;                 // the value of tagattr for a tag without attribute text
};
Names names;

// Values of tagname met so far, by a hash of the name, kept from walk to walk.
Tcl_Obj* tag_names[128];

// The scripts of the last walks, by their text. A page's walk starts with the same two
// scripts as the one before, and their compiled form serves it again: compiling the tag
// script costs more than walking a small page's tags. A script whose text differs is a
// different object and is compiled anew; Tcl itself compiles a kept one again when what it
// was compiled against has changed (the procedure, the commands it inlined).
Tcl_Obj* kept_scripts[4];
unsigned next_kept = 0;

Tcl_Obj* kept(const char* text)
{
    Tcl_Obj* obj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(obj);
    return obj;
}

// The value of tagname for `name`. A page uses few distinct tag names, so the walk keeps one
// object per ASCII name (copy-on-write, as every Tcl value) instead of a new one per tag.
Tcl_Obj* tag_name_value(const char* name)
{
    unsigned hash = 2166136261u;    // FNV-1a
    unsigned char bits = 0;
    const char* p = name;
    for (; *p; ++p) {
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
        bits |= static_cast<unsigned char>(*p);
    }
    if (bits & 0x80)
        return tcl_text_obj(name, p - name);
    Tcl_Obj*& slot = tag_names[hash % (sizeof tag_names / sizeof(Tcl_Obj*))];
    if (slot && std::strcmp(Tcl_GetString(slot), name) == 0)
        return slot;
    if (slot)
        Tcl_DecrRefCount(slot);
    slot = kept(name);
    return slot;
}

// Takes a token's weight off the walk's watch; a token that takes it past what was left runs
// the watch's script, once, with the token's variables set. False when the token's own script
// is not to run: the watch's script ended with continue, or stopped the walk.
bool watched(size_t weight)
{
    if (!walk->watch)
        return true;
    walk->watch_left -= static_cast<long long>(std::min<size_t>(weight, LLONG_MAX / 2));
    if (walk->watch_left >= 0)
        return true;
    Tcl_Obj* script = walk->watch;
    walk->watch = nullptr;          // the script may watch again
    int code = Tcl_EvalObjEx(interp, script, 0);
    Tcl_DecrRefCount(script);
    if (code == TCL_CONTINUE)
        return false;
    report_script_error(interp, code);
    return !walk->stopped;
}

// Hands one token's variables to a script and evaluates it in the walk's frame.
void tagfunc(const char* name, const char* attributes)
{
    if (walk->stopped)
        return;
    Tcl_ObjSetVar2(interp, names.tagname, nullptr, tag_name_value(name), 0);
    Tcl_ObjSetVar2(interp, names.tagattr, nullptr,
                   attributes && *attributes ? tcl_text_obj(attributes, std::strlen(attributes))
                                             : names.empty,
                   0);
    if (watched(1))
        report_script_error(interp, Tcl_EvalObjEx(interp, walk->tag_script, 0));
    unset_by_name(interp, names.tagattr);
    unset_by_name(interp, names.tagname);
}

// The object of a walk's script `text`, with a reference for the walk, which it drops when it
// ends; the list of kept scripts holds one more.
Tcl_Obj* script_object(const char* text)
{
    for (Tcl_Obj* obj : kept_scripts) {
        if (obj && std::strcmp(Tcl_GetString(obj), text) == 0) {
            Tcl_IncrRefCount(obj);
            return obj;
        }
    }
    Tcl_Obj*& slot = kept_scripts[next_kept];
    next_kept = (next_kept + 1) % (sizeof kept_scripts / sizeof(Tcl_Obj*));
    if (slot)
        Tcl_DecrRefCount(slot);     // a walk that still runs it holds its own reference
    slot = kept(text);
    Tcl_IncrRefCount(slot);
    return slot;
}

// The value of `data` for a run collapsed into `out` (a Tcl_Alloc block of len + 1 bytes, NUL
// at its end), which the value takes over. A run with bytes from 0x80 up that Tcl cannot take
// as they are is converted into a new string instead.
Tcl_Obj* text_value(char* out, size_t len, unsigned char bits)
{
    if ((bits & 0x80) && !tcl_text_ready(out, len)) {
        Tcl_Obj* converted = tcl_text_obj(out, len);
        Tcl_Free(out);
        return converted;
    }
    Tcl_Obj* value = Tcl_NewObj();          // the object owns the block from here on
    Tcl_InvalidateStringRep(value);
    value->bytes = out;
    value->length = static_cast<int>(len);
    return value;
}

// Every run of ASCII whitespace (space, tab, line feed, form feed, carriage return) becomes one
// space, also at either end: a carriage return or a form feed left in a run (from &#13; or
// &#12;) would break its line inside one canvas item, over the next line. The text is written
// straight into the block that becomes the string of `data`: one pass, one block per slice.
//
// A run longer than kTextSlice bytes after the collapse reaches the text script in slices, one
// evaluation each, in order, each cut before a character's first byte (at most kTextSlice + 3
// bytes, more only where the text is not UTF-8); the slices joined are the collapsed run, and
// blanks across a cut still become one space. So what one evaluation holds stays small whatever
// the run: a page's run of tens of megabytes, as one string, one character array of it and the
// pieces cut from it, would take the drawing past a gigabyte. A script that stops the walk gets
// no further slice.
void textfunc(const char* text)
{
    if (walk->stopped)
        return;
    size_t n = std::strlen(text);
    const char* p = text;
    const char* end = text + n;
    bool in_blank = false;
    do {
        size_t room = std::min<size_t>(end - p, kTextSlice + kSliceSlack);
        char* out = Tcl_Alloc(static_cast<unsigned>(room + 1));
        size_t len = 0;
        unsigned char bits = 0;
        for (; p < end && len < room; ++p) {
            if (len >= kTextSlice && (static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                break;                  // a character starts here: the slice ends before it
            bool blank = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\f' || *p == '\r';
            if (!blank)
                out[len++] = *p;
            else if (!in_blank)
                out[len++] = ' ';
            in_blank = blank;
            bits |= static_cast<unsigned char>(*p);
        }
        out[len] = '\0';
        Tcl_ObjSetVar2(interp, names.data, nullptr, text_value(out, len, bits), 0);
        if (watched(len + 1))
            report_script_error(interp, Tcl_EvalObjEx(interp, walk->text_script, 0));
        unset_by_name(interp, names.data);
    } while (p < end && !walk->stopped);
}

// The body as UTF-8 for the tokenizer, its encoding sniffed as the HTML standard does: a body
// that is valid UTF-8 is read in place (behind its byte order mark); any other is decoded once
// into *decoded (malloc), which the walk owns, so that a body replaced or grown during the walk
// never moves under it. A body that cannot be decoded (no memory) is read as it came, which
// the conversion into Tcl's form still repairs.
const char* page_text(const char* body, size_t length, char** decoded, size_t* text_length)
{
    *decoded = nullptr;
    *text_length = length;
    if (!body || length == 0)
        return body;
    const char* encoding = Nubo_Sniff_Encoding(body, length, response_type_field(), 1);
    if (std::strcmp(encoding, "UTF-8") == 0 && utf8_valid(body, length)) {
        if (length >= 3 && std::memcmp(body, "\xEF\xBB\xBF", 3) == 0) {
            *text_length = length - 3;
            return body + 3;
        }
        return body;
    }
    *decoded = Nubo_Decode(body, length, encoding, text_length);
    if (!*decoded) {
        *text_length = length;
        return body;
    }
    return *decoded;
}

}  // namespace

int tcl_nubo_parse_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    if (!names.tagname)
        names = Names{kept("tagname"), kept("tagattr"), kept("data"), kept("")};
    // Each script is compiled on first use, and the compiled form serves every token.
    size_t length = 0;
    const char* bytes = response_hold(&length);
    Walk here{script_object(argv[1]), script_object(argv[2]), bytes, nullptr, false,
              pending_watch, pending_weight, walk};
    pending_watch = nullptr;
    const char* text = page_text(bytes, length, &here.decoded, &length);
    if (here.decoded && here.bytes) {
        response_let_go(here.bytes);    // the body itself is not read again
        here.bytes = nullptr;
    }
    walk = &here;
    Nubo_Tag_Parse(text, length, tagfunc, textfunc);
    walk = here.outer;
    Tcl_DecrRefCount(here.tag_script);
    Tcl_DecrRefCount(here.text_script);
    if (here.watch)
        Tcl_DecrRefCount(here.watch);
    if (here.bytes)
        response_let_go(here.bytes);
    std::free(here.decoded);
    return done(interp, "0");
}

int tcl_watch_html_walk(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    char* end = nullptr;
    errno = 0;
    long long weight = std::strtoll(argv[1], &end, 10);
    if (end == argv[1] || *end || errno || weight < 0)
        return fail(interp, "argument error");
    Tcl_Obj*& watch = walk ? walk->watch : pending_watch;
    if (watch)
        Tcl_DecrRefCount(watch);
    watch = script_object(argv[2]);
    (walk ? walk->watch_left : pending_weight) = weight;
    return done(interp, "0");
}

// The tokenizer still reads the rest of the body (it cannot be stopped), which costs little
// next to the scripts that no longer run for it.
int tcl_stop_html_walk(ClientData, Tcl_Interp* interp, int argc, const char*[])
{
    if (argc != 1)
        return fail(interp, "argument error");
    if (walk)
        walk->stopped = true;
    return done(interp, "0");
}

int tcl_nubo_attr_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    // The attribute text comes from tagattr, in Tcl's form; the tokenizer reads UTF-8.
    Tcl_DString utf8;
    const char* value = Nubo_Tag_Attr(utf8_from_tcl(argv[1], &utf8), argv[2]);
    char* copy = value ? tcl_text_copy(value) : nullptr;
    Tcl_DStringFree(&utf8);
    if (!copy)
        return done(interp, "");
    return done_dynamic(interp, copy);
}
