// host/fetch.cpp: the fetch commands and the four handlers that capture a response into the
// fetch state: status, content type, body. HTTP itself is nubo's.
// Tests: tests/host/commands.test.
#include "fetch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bridge.h"
#include "command_result.h"
#include "nubo.h"
#include "pelaro_version.h"
#include "startup.h"
#include "tcl_text.h"

namespace {

// nubo stops a transfer whose decoded body would pass NUBO_MAX_BODY and fails the exchange, so
// the buffer never needs more; the limit also keeps every size below what Tcl's allocator
// takes (an unsigned int).
const size_t kMaxBody = NUBO_MAX_BODY;
static_assert(kMaxBody <= UINT_MAX, "Tcl_Alloc takes an unsigned int");
// From this size on the body buffer asks for huge pages.
const size_t kHugeBody = 4 << 20;

// The fetch state: one current client and one captured response at a time.
NuboClient* nubo = nullptr;
char* nubo_parsed_path = nullptr;   // from malloc
char* data = nullptr;               // the body, from Tcl_Alloc; no terminator
size_t datalen = 0;
size_t datacap = 0;                 // bytes allocated for data; those past datalen are no body
char* type = nullptr;               // from malloc
char* charset = nullptr;            // from malloc; NULL when the type came without one
int status = 0;
NuboURL* url = nullptr;             // only while Nubo_Create runs

// Clients whose exchange is running, and those among them that a newer client replaced: a
// client is released only once no exchange is using it.
std::vector<NuboClient*> talking;
std::vector<NuboClient*> replaced;

// The fetch state lets go of the body; a walk that reads it keeps it until the walk ends.
void drop_body()
{
    if (!data)
        return;
    if (bridge_reads(data))
        bridge_adopt(data);
    else
        Tcl_Free(data);
    data = nullptr;
    datalen = 0;
    datacap = 0;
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
    if (data && bridge_reads(data)) {   // a walk reads it in place: move to a new buffer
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

void set_charset(const std::string& label)
{
    std::free(charset);
    charset = label.empty() ? nullptr : __Nubo_Strdup(label.c_str());
}

// A new response begins: the charset is that of its own Content-Type field or none, never one
// of an earlier response or of the redirection that led here (the content type, by contrast,
// carries over to a response that has none).
void status_handler(NuboClient*, int code)
{
    status = code;
    set_charset("");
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

bool http_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of the first charset parameter among a media type's parameters (the text from its
// first ";"), as the MIME Sniffing standard parses them: names ignore case, a value may be a
// quoted string; "" when there is none.
std::string charset_parameter(const char* p)
{
    while (*p == ';') {
        ++p;
        while (http_blank(*p))
            ++p;
        const char* name = p;
        while (*p && *p != ';' && *p != '=')
            ++p;
        bool is_charset = p - name == 7 && strncasecmp(name, "charset", 7) == 0;
        if (*p != '=')
            continue;
        std::string value;
        if (*++p == '"') {
            for (++p; *p && *p != '"'; ++p) {
                if (*p == '\\' && p[1])
                    ++p;
                value += *p;
            }
            while (*p && *p != ';')
                ++p;
        } else {
            const char* start = p;
            while (*p && *p != ';')
                ++p;
            const char* end = p;
            while (end > start && http_blank(end[-1]))
                --end;
            value.assign(start, end);
        }
        if (is_charset && !value.empty())
            return value;
    }
    return "";
}

// Keeps the media type of a Content-Type field, the value up to its first ";" as it came (in
// Tcl's form, since the script reads it), and beside it the charset parameter for the walk.
void header_handler(NuboClient*, const char* name, const char* value)
{
    if (strcasecmp(name, "Content-Type") != 0)
        return;
    const char* semicolon = std::strchr(value, ';');
    std::string media(value, semicolon ? semicolon : value + std::strlen(value));
    std::free(type);
    type = tcl_text_strdup(media.c_str());
    set_charset(semicolon ? charset_parameter(semicolon) : "");
}

// A global variable set to text from the network.
void set_global(const char* name, const char* value)
{
    Tcl_SetVar2Ex(interp, name, nullptr, tcl_text_obj(value, std::strlen(value)),
                  TCL_GLOBAL_ONLY);
}

// Publishes the new location in the globals and lets the script rebuild `address`.
void redirect_handler(NuboClient* client)
{
    set_global("protocol", client->protocol ? client->protocol : "");
    set_global("hostname", client->hostname ? client->hostname : "");
    set_global("path", client->path ? client->path : "");
    // The port too, so that the address bar and the links resolved against it keep it.
    std::string port = client->port ? std::to_string(client->port) : "";
    Tcl_SetVar2(interp, "port", nullptr, port.c_str(), TCL_GLOBAL_ONLY);
    report_script_error(interp, Tcl_Eval(interp, "change_url"));
}

void register_handlers(NuboClient* client)
{
    Nubo_On(client, "status", reinterpret_cast<Nubo_Handler>(status_handler));
    Nubo_On(client, "data", reinterpret_cast<Nubo_Handler>(data_handler));
    Nubo_On(client, "header", reinterpret_cast<Nubo_Handler>(header_handler));
    Nubo_On(client, "redirect", reinterpret_cast<Nubo_Handler>(redirect_handler));
}

}  // namespace

void fetch_start()
{
    type = __Nubo_Strdup("");
}

const char* fetch_body(size_t* length)
{
    *length = datalen;
    return data;
}

const char* fetch_charset()
{
    return charset;
}

int tcl_nubo_library_init(ClientData, Tcl_Interp* interp, int, const char*[])
{
    Nubo_Set_User_Agent("Pelaro/" PELARO_VERSION);
    char* buffer = Tcl_Alloc(512);
    std::snprintf(buffer, 512, "%d", Nubo_Library_Init());
    return done_dynamic(interp, buffer);
}

int tcl_nubo_create(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2)
        return fail(interp, "argument error");
    url = Nubo_Parse_URL(argv[1]);
    if (!url)
        return fail(interp, "url error");
    drop_body();
    set_charset("");                // the charset goes with the body it describes
    // The old client goes first, so that the new one can take over its connection handle.
    release_client(nubo);
    nubo = Nubo_Create(url->protocol, url->host, url->port);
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
    return done_dynamic(interp, tcl_text_copy(value));
}

// The script's text becomes the body as its UTF-8 bytes, the same bytes a server would send for
// it; either selector leaves no charset of an earlier response behind.
int tcl_set_internal(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    if (strcasecmp(argv[1], "data") == 0) {
        Tcl_DString utf8;
        size_t n = 0;
        const char* bytes = utf8_from_tcl(argv[2], &utf8, &n);
        drop_body();
        data = Tcl_Alloc(static_cast<unsigned>(std::max<size_t>(n, 1)));
        std::memcpy(data, bytes, n);
        datalen = n;
        datacap = std::max<size_t>(n, 1);
        Tcl_DStringFree(&utf8);
    } else if (strcasecmp(argv[1], "type") == 0) {
        std::free(type);
        type = __Nubo_Strdup(argv[2]);  // the script's text is in Tcl's form already
    } else {
        return fail(interp, "argument error");
    }
    set_charset("");
    return done(interp, "0");
}
