// host/main.cpp: the browser host: start-up, the twelve script commands, the fetch handlers,
// the HTML bridge and url_parse. HTTP, URL syntax and tokenizing are nubo's; lookup is i18n's.
#include "startup.h"

#include <algorithm>
#include <clocale>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tcl.h>
#include <tk.h>

#include "i18n.h"
#include "nubo.h"
#include "pelaro_tcl.h"

Tcl_Interp* interp = nullptr;

namespace {

const char kDefaultAddress[] = "http://info.cern.ch/hypertext/WWW/TheProject.html";
const char kVersion[] = "0.5A";
// Tcl's allocator takes an unsigned int and its strings stop at INT_MAX: the body stops there.
const size_t kMaxBody = INT_MAX;
// From this size on the body buffer asks for huge pages.
const size_t kHugeBody = 4 << 20;

// The fetch state: one current client and one captured response at a time.
NuboClient* nubo = nullptr;
char* nubo_parsed_path = nullptr;   // from malloc
char* data = nullptr;               // the body, from Tcl_Alloc; no terminator
size_t datalen = 0;
size_t datacap = 0;                 // bytes allocated for data; those past datalen are no body
char* type = nullptr;               // from malloc
int status = 0;
NuboURL* url = nullptr;             // only while Nubo_Create runs

char* script = nullptr;             // the embedded script's copy, NUL-terminated

// One running Nubo_Parse_HTML call. Walks nest when a script walks again; each keeps its own
// scripts, and a body replaced while a walk reads it stays alive until that walk ends.
struct Walk {
    Tcl_Obj* tag_script;
    Tcl_Obj* text_script;
    const char* bytes;              // the body being tokenized
    char* owned;                    // that body, once the fetch state let go of it
    Walk* outer;
    Tcl_Obj* tag_names[128];        // values of tagname met so far, by a hash of the name
    Tcl_Obj* unset_tag;             // "::unset -nocomplain tagattr tagname", compiled once
    Tcl_Obj* unset_text;            // "::unset -nocomplain data"
};
Walk* walk = nullptr;

// Clients whose exchange is running, and those among them that a newer client replaced: a
// client is released only once no exchange is using it.
std::vector<NuboClient*> talking;
std::vector<NuboClient*> replaced;

int fail(Tcl_Interp* interp, const char* text)
{
    Tcl_SetResult(interp, const_cast<char*>(text), TCL_VOLATILE);
    return TCL_ERROR;
}

int done(Tcl_Interp* interp, const char* text)
{
    Tcl_SetResult(interp, const_cast<char*>(text), TCL_VOLATILE);
    return TCL_OK;
}

// Hands a Tcl_Alloc buffer over to the interpreter.
int done_dynamic(Tcl_Interp* interp, char* buffer)
{
    Tcl_SetResult(interp, buffer, TCL_DYNAMIC);
    return TCL_OK;
}

// A copy of `text` in a Tcl_Alloc buffer, for a dynamic result.
char* tcl_copy(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = Tcl_Alloc(static_cast<unsigned>(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// An error raised by script code that a callback ran is reported and otherwise ignored.
void report_script_error(Tcl_Interp* interp, int code)
{
    if (code == TCL_ERROR)
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
    if (code != TCL_OK)
        Tcl_ResetResult(interp);    // also forgets a break, continue or return
}

// The fetch state lets go of the body; a walk that reads it keeps it until the walk ends.
void drop_body()
{
    if (!data)
        return;
    Walk* keeper = nullptr;
    for (Walk* w = walk; w; w = w->outer)
        if (w->bytes == data)
            keeper = w;             // the outermost reader ends last
    if (keeper)
        keeper->owned = data;
    else
        Tcl_Free(data);
    data = nullptr;
    datalen = 0;
    datacap = 0;
}

bool body_is_read()
{
    for (Walk* w = walk; w; w = w->outer)
        if (data && w->bytes == data)
            return true;
    return false;
}

// A large body is written once into memory never touched before; on 4 KiB pages the faults of
// that first touch cost more than the transfer itself, and huge pages take 512 times fewer.
// Advice changes how the kernel backs memory, never its bytes (nor those of a neighbour in the
// block's first or last page), and a kernel that refuses it leaves the fetch as it was. It
// covers whole pages: advice on the interior alone splits the allocator's mapping, which then
// can no longer grow in place (mremap), so that every later growth would copy the body.
void advise_huge_pages(char* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    long page = sysconf(_SC_PAGESIZE);
    if (size < kHugeBody || page <= 0)
        return;
    uintptr_t mask = static_cast<uintptr_t>(page) - 1;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~mask;
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + mask) & ~mask;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);   // only advice
#else
    (void)block;
    (void)size;
#endif
}

// Room for `more` bytes behind the body, grown geometrically so that a body of many chunks
// costs time linear in its size. False when the body would pass kMaxBody.
bool reserve_body(size_t more)
{
    if (more > kMaxBody - datalen)
        return false;
    size_t need = datalen + more;
    if (need <= datacap)
        return true;
    size_t cap = std::max<size_t>(need, std::min<size_t>(kMaxBody, datacap * 2 + 4096));
    if (data && body_is_read()) {   // a walk reads it in place: move to a new buffer
        char* fresh = Tcl_Alloc(static_cast<unsigned>(cap));
        std::memcpy(fresh, data, datalen);
        size_t len = datalen;
        drop_body();
        data = fresh;
        datalen = len;
    } else if (data) {
        data = Tcl_Realloc(data, static_cast<unsigned>(cap));
    } else {
        data = Tcl_Alloc(static_cast<unsigned>(cap));
    }
    datacap = cap;
    advise_huge_pages(data, cap);
    return true;
}

bool is_talking(NuboClient* client)
{
    return std::find(talking.begin(), talking.end(), client) != talking.end();
}

void release_client(NuboClient* client)
{
    if (!client)
        return;
    if (is_talking(client))
        replaced.push_back(client); // its exchange is still running below us
    else
        Nubo_Free_Client(client);
}

// After an exchange: releases the replaced clients that no exchange uses any more.
void settle_clients()
{
    for (auto it = replaced.begin(); it != replaced.end();) {
        if (is_talking(*it)) {
            ++it;
        } else {
            Nubo_Free_Client(*it);
            it = replaced.erase(it);
        }
    }
}

void status_handler(NuboClient*, int code)
{
    status = code;
}

// Appends a chunk of the body; a redirection response's body never reaches the page.
void data_handler(NuboClient*, const char* bytes, unsigned n)
{
    if (status >= 300 && status <= 399)
        return;
    if (n == 0 || !reserve_body(n))
        return;
    std::memcpy(data + datalen, bytes, n);
    datalen += n;
}

// Keeps the media type of a Content-Type field: the value up to its first ";", as it came.
void header_handler(NuboClient*, const char* name, const char* value)
{
    if (strcasecmp(name, "Content-Type") != 0)
        return;
    std::free(type);
    type = __Nubo_Strdup(value);
    if (!type)
        return;
    if (char* semicolon = std::strchr(type, ';'))
        *semicolon = '\0';
}

// Publishes the new location in the globals and lets the script rebuild `address`.
void redirect_handler(NuboClient* client)
{
    Tcl_SetVar2(interp, "protocol", nullptr, client->protocol ? client->protocol : "",
                TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "hostname", nullptr, client->hostname ? client->hostname : "",
                TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "path", nullptr, client->path ? client->path : "", TCL_GLOBAL_ONLY);
    // The port too, so that the address bar and the links resolved against it keep it.
    std::string port = client->port ? std::to_string(client->port) : "";
    Tcl_SetVar2(interp, "port", nullptr, port.c_str(), TCL_GLOBAL_ONLY);
    int code = Tcl_Eval(interp, "change_url");
    if (code == TCL_ERROR)
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
}

int tcl_nubo_library_init(ClientData, Tcl_Interp* interp, int, const char*[])
{
    char* buffer = Tcl_Alloc(512);
    std::snprintf(buffer, 512, "%d", Nubo_Library_Init());
    return done_dynamic(interp, buffer);
}

void register_handlers(NuboClient* client)
{
    Nubo_On(client, "status", reinterpret_cast<Nubo_Handler>(status_handler));
    Nubo_On(client, "data", reinterpret_cast<Nubo_Handler>(data_handler));
    Nubo_On(client, "header", reinterpret_cast<Nubo_Handler>(header_handler));
    Nubo_On(client, "redirect", reinterpret_cast<Nubo_Handler>(redirect_handler));
}

int tcl_nubo_create(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    url = Nubo_Parse_URL(argv[1]);
    if (!url)
        return fail(interp, "url error");
    drop_body();
    NuboClient* made = Nubo_Create(url->protocol, url->host, url->port);
    release_client(nubo);
    nubo = made;
    std::free(nubo_parsed_path);
    nubo_parsed_path = __Nubo_Strdup(url->path);
    Nubo_Free_URL(url);
    url = nullptr;
    if (!nubo)
        return done(interp, "1");
    register_handlers(nubo);
    Nubo_HTTP_Enable_Redirect(nubo);
    return done(interp, "0");
}

// The status and the content type carry over from earlier responses, but an exchange that
// received no response at all answers "0" and an empty content type: it never looks loaded.
int tcl_nubo_send_request(ClientData, Tcl_Interp* interp, int, const char*[])
{
    if (!nubo)
        return fail(interp, "nubo error");
    NuboClient* client = nubo;
    talking.push_back(client);
    bool answered = Nubo_Send_Request(client) == 0;
    talking.pop_back();
    settle_clients();
    char* buffer = Tcl_Alloc(17);
    std::snprintf(buffer, 17, "%d", answered ? status : 0);
    const char* published = answered && type ? type : "";
    Tcl_UnsetVar2(interp, "content_type", nullptr, 0);
    Tcl_SetVar2(interp, "content_type", nullptr, published, 0);
    return done_dynamic(interp, buffer);
}

int tcl_nubo_set_method(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    if (!nubo)
        return fail(interp, "nubo error");
    Nubo_Set_Method(nubo, argv[1]);     // the library's answer is not used
    return done(interp, "0");
}

int tcl_nubo_set_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    if (!nubo)
        return fail(interp, "nubo error");
    Nubo_Set_Path(nubo, argv[1]);       // the library's answer is not used
    return done(interp, "0");
}

int tcl_nubo_parsed_path(ClientData, Tcl_Interp* interp, int, const char*[])
{
    if (!nubo)
        return fail(interp, "nubo error");
    return done(interp, nubo_parsed_path ? nubo_parsed_path : "");
}

// The names of the callback variables, made once: setting through them spares a name object
// per variable and token.
struct Names {
    Tcl_Obj* tagname;
    Tcl_Obj* tagattr;
    Tcl_Obj* data;
    Tcl_Obj* empty;                 // the value of tagattr for a tag without attribute text
};
Names names;

// Set while ::unset is the built-in command that stood there before any script ran: a trace
// clears it for good when a script renames, replaces or deletes that command.
bool builtin_unset = false;

void unset_moved(ClientData, Tcl_Interp*, const char*, const char*, int)
{
    builtin_unset = false;
}

Tcl_Obj* kept(const char* text)
{
    Tcl_Obj* obj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(obj);
    return obj;
}

// The value of tagname for `name`. A page uses few distinct tag names, so the walk keeps one
// object per name (copy-on-write, as every Tcl value) instead of a new one per tag.
Tcl_Obj* tag_name_value(const char* name)
{
    unsigned hash = 2166136261u;    // FNV-1a
    for (const char* p = name; *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    Tcl_Obj*& slot = walk->tag_names[hash % (sizeof walk->tag_names / sizeof(Tcl_Obj*))];
    if (slot && std::strcmp(Tcl_GetString(slot), name) == 0)
        return slot;
    if (slot)
        Tcl_DecrRefCount(slot);
    slot = kept(name);
    return slot;
}

// Unsets a token's variables in the walk's frame, ignoring failures. While ::unset is the
// built-in command, the walk's compiled unset does it with no name object made per call.
void unset_variables(Tcl_Obj* compiled, const char* first, const char* second)
{
    if (builtin_unset && Tcl_EvalObjEx(interp, compiled, 0) == TCL_OK)
        return;
    Tcl_ResetResult(interp);
    Tcl_UnsetVar2(interp, first, nullptr, 0);
    if (second)
        Tcl_UnsetVar2(interp, second, nullptr, 0);
}

// Hands one token's variables to a script and evaluates it in the walk's frame.
void tagfunc(const char* name, const char* attributes)
{
    Tcl_ObjSetVar2(interp, names.tagname, nullptr, tag_name_value(name), 0);
    Tcl_ObjSetVar2(interp, names.tagattr, nullptr,
                   attributes && *attributes ? Tcl_NewStringObj(attributes, -1) : names.empty, 0);
    report_script_error(interp, Tcl_EvalObjEx(interp, walk->tag_script, 0));
    unset_variables(walk->unset_tag, "tagattr", "tagname");
}

// Every run of spaces, tabs and line feeds becomes one space, also at either end. The text is
// written straight into the block that becomes the string of `data`: one pass, one block.
void textfunc(const char* text)
{
    size_t n = std::strlen(text);
    char* out = Tcl_Alloc(static_cast<unsigned>(n + 1));
    size_t len = 0;
    bool in_blank = false;
    for (const char* p = text; *p; ++p) {
        bool blank = *p == ' ' || *p == '\t' || *p == '\n';
        if (!blank)
            out[len++] = *p;
        else if (!in_blank)
            out[len++] = ' ';
        in_blank = blank;
    }
    out[len] = '\0';
    Tcl_Obj* value = Tcl_NewObj();          // the object owns the block from here on
    Tcl_InvalidateStringRep(value);
    value->bytes = out;
    value->length = static_cast<int>(len);
    Tcl_ObjSetVar2(interp, names.data, nullptr, value, 0);
    report_script_error(interp, Tcl_EvalObjEx(interp, walk->text_script, 0));
    unset_variables(walk->unset_text, "data", nullptr);
}

int tcl_nubo_parse_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    if (!names.tagname)
        names = Names{kept("tagname"), kept("tagattr"), kept("data"), kept("")};
    // Each script is compiled on first use, and the compiled form serves every token.
    Walk here{kept(argv[1]), kept(argv[2]), data, nullptr, walk, {},
              kept("::unset -nocomplain tagattr tagname"), kept("::unset -nocomplain data")};
    walk = &here;
    Nubo_Tag_Parse(data, datalen, tagfunc, textfunc);
    walk = here.outer;
    for (Tcl_Obj* obj : {here.tag_script, here.text_script, here.unset_tag, here.unset_text})
        Tcl_DecrRefCount(obj);
    for (Tcl_Obj* value : here.tag_names)
        if (value)
            Tcl_DecrRefCount(value);
    if (here.owned)
        Tcl_Free(here.owned);
    return done(interp, "0");
}

int tcl_nubo_attr_html(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    const char* value = Nubo_Tag_Attr(argv[1], argv[2]);
    if (!value)
        return done(interp, "");
    return done_dynamic(interp, tcl_copy(value));
}

int tcl_nubo_attr(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    if (!nubo)
        return fail(interp, "nubo error");
    const char* value = nullptr;
    if (strcasecmp(argv[1], "path") == 0)
        value = nubo->path;
    else if (strcasecmp(argv[1], "protocol") == 0)
        value = nubo->protocol;
    else if (strcasecmp(argv[1], "host") == 0)
        value = nubo->hostname;
    if (!value)
        return fail(interp, "argument error");
    return done_dynamic(interp, tcl_copy(value));
}

using UrlPtr = std::unique_ptr<NuboURL, decltype(&Nubo_Free_URL)>;

bool is_url(const std::string& text)
{
    return UrlPtr(Nubo_Parse_URL(text.c_str()), Nubo_Free_URL) != nullptr;
}

// Where the base's path begins (its first "/", "?" or "#" behind the host), or its end.
size_t path_start(const std::string& base)
{
    size_t host = base.find("://");
    host = host == std::string::npos ? 0 : host + 3;
    size_t at = base.find_first_of("/?#", host);
    return at == std::string::npos ? base.size() : at;
}

// Drops the last directory level: walking back, every character but "/" goes, and the walk
// stops at the second "/", which stays. A result whose last level is empty stays whole.
void remove_level(std::string& running)
{
    size_t cut = std::string::npos;
    int slashes = 0;
    for (size_t i = running.size(); i-- > 0;) {
        if (running[i] != '/')
            cut = i;
        else if (++slashes == 2)
            break;
    }
    if (cut != std::string::npos)
        running.resize(cut);
}

// Applies a relative link's segments to the directory of the base, one after the other;
// whenever the running result is no URL it starts again from the root.
std::string apply_segments(std::string running, const char* link, const std::string& root)
{
    std::string segment;
    for (const char* p = link;; ++p) {
        if (*p && *p != '/') {
            segment += *p;
            continue;
        }
        if (segment == "..")
            remove_level(running);
        else if (segment != ".")
            running += *p ? segment + "/" : segment;
        segment.clear();
        if (!is_url(running))
            running = root + "/";
        if (!*p)
            return running;
    }
}

// The address that `link` names when found on the page at `base`.
bool resolve(const std::string& base, const char* link, std::string* out)
{
    UrlPtr parsed(Nubo_Parse_URL(base.c_str()), Nubo_Free_URL);
    if (!parsed)
        return false;
    std::string root = std::string(parsed->protocol) + "://" + parsed->host;
    if (parsed->port)
        root += ":" + std::to_string(parsed->port);
    size_t path = path_start(base);
    size_t query = base.find_first_of("?#", path);
    size_t fragment = base.find('#', path);
    if (link[0] == '/' && link[1] == '/')   // a network-path reference names a new host
        *out = std::string(parsed->protocol) + ":" + link;
    else if (link[0] == '/')
        *out = root + link;
    else if (link[0] == '\0' || link[0] == '#')
        *out = base.substr(0, fragment) + link;
    else if (link[0] == '?')
        *out = base.substr(0, query) + link;
    else {
        std::string directory = base.substr(0, query);
        size_t slash = directory.rfind('/');
        if (slash == std::string::npos || slash < path)
            directory += '/';       // a base with no path stands for its root
        else
            directory.resize(slash + 1);
        *out = apply_segments(directory, link, root);
    }
    return true;
}

int tcl_url_parse(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    if (is_url(argv[2]))
        return done_dynamic(interp, tcl_copy(argv[2]));
    std::string result;
    if (!resolve(argv[1], argv[2], &result))
        return fail(interp, "url error");
    return done_dynamic(interp, tcl_copy(result.c_str()));
}

int tcl_set_internal(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    size_t n = std::strlen(argv[2]);
    if (strcasecmp(argv[1], "data") == 0) {
        drop_body();
        data = Tcl_Alloc(static_cast<unsigned>(std::max<size_t>(n, 1)));
        std::memcpy(data, argv[2], n);
        datalen = n;
        datacap = std::max<size_t>(n, 1);
    } else if (strcasecmp(argv[1], "type") == 0) {
        std::free(type);
        type = static_cast<char*>(std::malloc(n + 1));
        if (type)
            std::memcpy(type, argv[2], n + 1);
    } else {
        return fail(interp, "argument error");
    }
    return done(interp, "0");
}

int tcl_get_message(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    return done(interp, get_message(argv[1], argv[2]));   // may be argv[2]: copied
}

void register_commands(Tcl_Interp* interp)
{
    const struct { const char* name; Tcl_CmdProc* proc; } commands[] = {
        {"Nubo_Library_Init", tcl_nubo_library_init},
        {"Nubo_Create", tcl_nubo_create},
        {"Nubo_Send_Request", tcl_nubo_send_request},
        {"Nubo_Set_Method", tcl_nubo_set_method},
        {"Nubo_Set_Path", tcl_nubo_set_path},
        {"Nubo_Parsed_Path", tcl_nubo_parsed_path},
        {"Nubo_Parse_HTML", tcl_nubo_parse_html},
        {"Nubo_Attr_HTML", tcl_nubo_attr_html},
        {"Nubo_Attr", tcl_nubo_attr},
        {"url_parse", tcl_url_parse},
        {"set_internal", tcl_set_internal},
        {"get_message", tcl_get_message},
    };
    for (const auto& command : commands)
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
}

// The command line: "--debug" any number of times, addresses (the last one wins); any other
// argument that begins with "-" is invalid and returned, and nothing after it is looked at.
const char* read_arguments(int argc, char* argv[], const char** start)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0)
            Nubo_Do_Debug(1);
        else if (argv[i][0] == '-')
            return argv[i];
        else
            *start = argv[i];
    }
    return nullptr;
}

}  // namespace

bool start_up(int argc, char* argv[], int* exit_status)
{
    static char nlspath[] = "NLSPATH=./catalog/%L/%N";
    const char* name = argc > 0 ? argv[0] : "pelaro";
    std::setlocale(LC_ALL, "");
    putenv(nlspath);                        // the catalog is always looked for under ./catalog
    interp = Tcl_CreateInterp();
    Tcl_FindExecutable(name);
    if (Tcl_Init(interp) == TCL_ERROR) {
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
        *exit_status = -1;
        return false;
    }
    if (Tk_Init(interp) == TCL_ERROR) {
        std::fprintf(stderr, "Tk error: %s\n", Tcl_GetStringResult(interp));
        *exit_status = -1;
        return false;
    }
    Nubo_Do_Debug(0);
    const char* start = kDefaultAddress;
    if (const char* invalid = read_arguments(argc, argv, &start)) {
        Tcl_DeleteInterp(interp);
        interp = nullptr;
        std::fprintf(stderr, "%s: invalid option: %s\n", name, invalid);
        *exit_status = 1;
        return false;
    }
    type = __Nubo_Strdup("");
    register_commands(interp);
    builtin_unset = Tcl_TraceCommand(interp, "::unset", TCL_TRACE_RENAME | TCL_TRACE_DELETE,
                                     unset_moved, nullptr) == TCL_OK;
    Tcl_SetVar2(interp, "address", nullptr, start, 0);
    Tcl_SetVar2(interp, "PELARO_VERSION", nullptr, kVersion, 0);
    return true;
}

bool run_ui_script()
{
    script = static_cast<char*>(std::malloc(pelaro_tcl_len + 1));
    if (!script) {
        std::fprintf(stderr, "Tcl error: %s\n", "no memory for the interface script");
        return false;
    }
    std::memcpy(script, pelaro_tcl, pelaro_tcl_len);
    script[pelaro_tcl_len] = '\0';
    if (Tcl_Eval(interp, script) == TCL_ERROR) {
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
        return false;
    }
    return true;
}

int shut_down()
{
    std::free(script);
    script = nullptr;
    Tcl_DeleteInterp(interp);
    interp = nullptr;
    return 0;
}
