// host/fetch.cpp: the fetch commands and the four handlers that capture a response into the
// fetch state: status, content type, and the response's body (response.cpp). HTTP itself is
// nubo's.
// Tests: tests/host/fetch.test.
#include "fetch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "command_result.h"
#include "interp.h"
#include "nubo.h"
#include "pelaro_version.h"
#include "response.h"
#include "tcl_text.h"

namespace {

// The fetch state: one current client and one captured response at a time (the body and the
// Content-Type value it is read by are response.cpp's).
NuboClient* nubo = nullptr;
char* nubo_parsed_path = nullptr;   // from malloc
char* type = nullptr;               // from malloc
int status = 0;
NuboURL* url = nullptr;             // only while Nubo_Create runs

// Clients whose exchange is running, and those among them that a newer client replaced: a
// client is released only once no exchange is using it.
std::vector<NuboClient*> talking;
std::vector<NuboClient*> replaced;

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

// A new response begins: its charset is that of its own Content-Type field or none, never one
// of an earlier response or of the redirection that led here (the content type, by contrast,
// carries over to a response that has none).
void status_handler(NuboClient*, int code)
{
    status = code;
    response_set_type_field(nullptr);
}

// Appends a chunk of the body; a redirection response's body never reaches the page.
void data_handler(NuboClient*, const char* bytes, unsigned n)
{
    if (status >= 300 && status <= 399)
        return;
    if (n == 0 || !response_reserve(n))
        return;
    response_append(bytes, n);
}

// Keeps the media type of a Content-Type field, the value up to its first ";" as it came (in
// Tcl's form, since the script reads it), and beside it the whole value, whose charset
// parameter the walk reads.
void header_handler(NuboClient*, const char* name, const char* value)
{
    if (strcasecmp(name, "Content-Type") != 0)
        return;
    const char* semicolon = std::strchr(value, ';');
    std::string media(value, semicolon ? semicolon : value + std::strlen(value));
    std::free(type);
    type = tcl_text_strdup(media.c_str());
    response_set_type_field(value);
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
    response_drop();
    response_set_type_field(nullptr);   // the charset goes with the body it describes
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

namespace {

// A command that hands its one word to the current client; the library's answer is not used.
int set_on_client(Tcl_Interp* interp, int argc, const char* argv[],
                  int (*set)(NuboClient*, const char*))
{
    if (argc != 2)
        return fail(interp, "argument error");
    if (!nubo)
        return fail(interp, "nubo error");
    set(nubo, argv[1]);
    return done(interp, "0");
}

}  // namespace

int tcl_nubo_set_method(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return set_on_client(interp, argc, argv, Nubo_Set_Method);
}

int tcl_nubo_set_path(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    return set_on_client(interp, argc, argv, Nubo_Set_Path);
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
        response_replace(bytes, n);
        Tcl_DStringFree(&utf8);
    } else if (strcasecmp(argv[1], "type") == 0) {
        std::free(type);
        type = __Nubo_Strdup(argv[2]);  // the script's text is in Tcl's form already
    } else {
        return fail(interp, "argument error");
    }
    response_set_type_field(nullptr);
    return done(interp, "0");
}
