// host/selection.cpp: selection_serve (see selection.h).
// Tests: tests/ui/selection.test (read back by xclip and by a second Tk application).
#include "selection.h"

#include <cstring>
#include <memory>
#include <vector>

#include <tk.h>

#include "command_result.h"
#include "nubo_utf8.h"

namespace {

// The length and value of the character that begins at s (n bytes left), read as Tcl's
// internal form reads it (no check that a continuation byte is one beyond the count); 0 when
// the byte begins no character.
size_t decode(const unsigned char* s, size_t n, unsigned* ch)
{
    unsigned c = s[0];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
        : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    }
    switch (len) {
    case 1: *ch = c; break;
    case 2: *ch = ((c & 0x1F) << 6) | (s[1] & 0x3F); break;
    case 3: *ch = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F); break;
    default:
        *ch = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    }
    return len;
}


// A character beyond U+FFFF in Tcl's own form: its two surrogates, three bytes each.
void append_surrogates(std::string* out, unsigned ch)
{
    nubo::utf8_append(out, 0xD800 + ((ch - 0x10000) >> 10));
    nubo::utf8_append(out, 0xDC00 + ((ch - 0x10000) & 0x3FF));
}

// One served selection and target: the command that gives the text, and the transfer going
// on. A text that fits in one piece is sent as it is. A longer one goes in pieces, which Tk
// converts from its own form to UTF-8, carrying over a character that a piece cuts short, but
// only one of up to three bytes: a character beyond U+FFFF cut in its four-byte form, or
// between the two surrogates of Tcl's form, comes out as garbage. So each such character is
// written in whichever form keeps it whole or cut within its first surrogate (which Tk
// carries over), and where neither does, the character before it of the same kind is written
// in the longer form to move it.
struct Server {
    Tcl_Interp* interp;
    Tcl_Obj* command;
    bool latin1;
    bool pieces = false;        // the text goes in pieces
    std::string text;           // UTF-8, or Latin-1 in Tcl's form with latin1
    size_t next = 0;            // the byte of text that the next piece begins with
    std::string carry;          // the bytes of a character that the last piece cut
    int offset = 0;             // the offset Tk asks for next
    ~Server() { Tcl_DecrRefCount(command); }
};

// The next piece of a text sent in pieces, of max_bytes bytes unless it is the last.
std::string next_piece(Server* server, size_t max_bytes)
{
    std::string out;
    out.swap(server->carry);
    const std::string& text = server->text;
    size_t wide = std::string::npos;    // where the last four-byte form in this piece begins
    unsigned wide_ch = 0;               // and its character
    while (out.size() < max_bytes && server->next < text.size()) {
        auto lead = static_cast<unsigned char>(text[server->next]);
        size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (len < 4) {
            out.append(text, server->next, len);
        } else {
            unsigned ch = 0;
            decode(reinterpret_cast<const unsigned char*>(text.data()) + server->next, 4, &ch);
            size_t room = max_bytes - out.size();
            if (room == 3 && wide != std::string::npos) {
                // the last four-byte form becomes six bytes, and this one begins 1 before the end
                std::string longer;
                append_surrogates(&longer, wide_ch);
                out.replace(wide, 4, longer);
                room = 1;
                wide = std::string::npos;
            }
            if (room >= 4) {
                wide = out.size();
                wide_ch = ch;
                out.append(text, server->next, 4);
            } else {
                append_surrogates(&out, ch);
            }
        }
        server->next += len;
    }
    if (out.size() > max_bytes) {
        server->carry = out.substr(max_bytes);
        out.resize(max_bytes);
    }
    return out;
}

// Tk asks for the bytes from `offset` on, at most max_bytes of them, NUL-terminated; -1
// refuses. A transfer begins at offset 0, and Tk asks for the pieces of one transfer in order.
int serve(ClientData data, int offset, char* buffer, int max_bytes)
{
    auto* server = static_cast<Server*>(data);
    if (offset == 0) {
        Tcl_Interp* interp = server->interp;
        Tcl_Preserve(interp);
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        int code = Tcl_EvalObjEx(interp, server->command, TCL_EVAL_GLOBAL);
        if (code == TCL_OK) {
            int length = 0;
            const char* text = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
            server->text = selection_text(text, static_cast<size_t>(length),
                                          server->latin1 ? SelectionForm::latin1
                                                         : SelectionForm::utf8);
        }
        Tcl_RestoreInterpState(interp, state);
        Tcl_Release(interp);
        server->pieces = !server->latin1 && server->text.size() >= static_cast<size_t>(max_bytes);
        server->next = 0;
        server->carry.clear();
        server->offset = 0;
        if (code != TCL_OK) {
            server->text.clear();
            return -1;
        }
    }
    if (offset != server->offset || max_bytes < 0)
        return -1;
    std::string piece;
    if (server->pieces) {
        piece = next_piece(server, static_cast<size_t>(max_bytes));
    } else {
        size_t at = static_cast<size_t>(offset);
        piece = server->text.substr(at < server->text.size() ? at : server->text.size(),
                                    static_cast<size_t>(max_bytes));
    }
    std::memcpy(buffer, piece.data(), piece.size());
    buffer[piece.size()] = '\0';
    server->offset += static_cast<int>(piece.size());
    return static_cast<int>(piece.size());
}

// Every server made, freed with the interpreter (while Tcl can still free their commands): Tk
// keeps a handler until its window goes and frees nothing of a C handler's own.
std::vector<std::unique_ptr<Server>> servers;

void free_servers(ClientData, Tcl_Interp*)
{
    servers.clear();
}

}  // namespace

std::string selection_text(const char* text, size_t length, SelectionForm form)
{
    std::string out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned ch = 0;
        size_t len = decode(s + i, length - i, &ch);
        if (len == 0) {
            ch = 0xFFFD;
            len = 1;
        } else if (ch >= 0xD800 && ch <= 0xDBFF) {
            unsigned low = 0;
            size_t next = i + len < length ? decode(s + i + len, length - i - len, &low) : 0;
            if (next == 3 && low >= 0xDC00 && low <= 0xDFFF) {
                ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
                len += next;
            } else {
                ch = 0xFFFD;
            }
        } else if ((ch >= 0xDC00 && ch <= 0xDFFF) || ch == 0 || ch > 0x10FFFF) {
            ch = 0xFFFD;
        }
        if (form == SelectionForm::latin1 && ch > 0xFF) {
            out.push_back('?');
        } else {
            nubo::utf8_append(&out, ch);
        }
        i += len;
    }
    return out;
}

int tcl_selection_serve(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    Tk_Window main_window = Tk_MainWindow(interp);
    Tk_Window window = objc == 4 && main_window
        ? Tk_NameToWindow(interp, Tcl_GetString(objv[1]), main_window) : nullptr;
    if (window == nullptr) {
        return fail(interp, "argument error");
    }
    if (servers.empty())
        Tcl_CallWhenDeleted(interp, free_servers, nullptr);
    Atom selection = Tk_InternAtom(window, Tcl_GetString(objv[2]));
    const struct { const char* target; bool latin1; } forms[] = {
        {"UTF8_STRING", false},
        {"STRING", true},
    };
    for (const auto& form : forms) {
        auto server = std::make_unique<Server>();
        server->interp = interp;
        server->command = objv[3];
        Tcl_IncrRefCount(server->command);
        server->latin1 = form.latin1;
        Atom target = Tk_InternAtom(window, form.target);
        Tk_CreateSelHandler(window, selection, target, serve, server.get(), target);
        servers.push_back(std::move(server));
    }
    return TCL_OK;
}
