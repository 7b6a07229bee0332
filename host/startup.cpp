// host/startup.cpp: the browser's start-up: the locale and NLSPATH, the interpreter with Tcl
// and Tk, the command line, the script commands and the globals the interface starts from;
// then the embedded interface script, and at the end the shut-down.
// Tests: tests/host/startup.test.
#include "startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/time.h>

#include <tcl.h>
#include <tk.h>

#include "bridge.h"
#include "canvas_events.h"
#include "canvas_text.h"
#include "fetch.h"
#include "find.h"
#include "glyphs.h"
#include "i18n.h"
#include "lean_start.h"
#include "links.h"
#include "nubo.h"
#include "page_text.h"
#include "pelaro_tcl.h"
#include "pelaro_version.h"
#include "private_records.h"
#include "selection.h"
#include "server_time.h"

StartupClocks startup_clocks;

long long clock_microseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return now.tv_sec * 1000000LL + now.tv_usec;
}

namespace {

const char kDefaultAddress[] = "http://info.cern.ch/hypertext/WWW/TheProject.html";

char* script = nullptr;             // the embedded script's copy, NUL-terminated

// The script commands, in the order they are registered.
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
        {"watch_html_walk", tcl_watch_html_walk},
        {"stop_html_walk", tcl_stop_html_walk},
        {"Nubo_Attr", tcl_nubo_attr},
        {"url_parse", tcl_url_parse},
        {"set_internal", tcl_set_internal},
        {"get_message", tcl_get_message},
        {"canvas_no_pick", tcl_canvas_no_pick},
        {"server_time", tcl_server_time},
    };
    for (const auto& command : commands)
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    // The renderer's run of text: an object command, since it hands its words on to the canvas.
    Tcl_CreateObjCommand(interp, "text_item", tcl_text_item, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "text_find", tcl_text_find, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "selection_serve", tcl_selection_serve, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "page_runs", tcl_page_runs, nullptr, nullptr);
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
    use_compose_cache();                    // before Tk opens the display
    interp = Tcl_CreateInterp();
    Tcl_FindExecutable(name);
    if (Tcl_Init(interp) == TCL_ERROR) {
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
        *exit_status = -1;
        return false;
    }
    startup_clocks.tcl_ready = clock_microseconds();
    // Tk names the application and its window class after argv0: "pelaro" and "Pelaro",
    // whatever path the program was started by, so that a desktop entry matches the window.
    Tcl_SetVar2(interp, "argv0", nullptr, "pelaro", TCL_GLOBAL_ONLY);
    define_lean_tk_init(interp);
    if (Tk_Init(interp) == TCL_ERROR) {
        std::fprintf(stderr, "Tk error: %s\n", Tcl_GetStringResult(interp));
        *exit_status = -1;
        return false;
    }
    startup_clocks.tk_ready = clock_microseconds();
    defer_input_contexts(interp);
    size_glyph_cache(interp);               // before the script opens its first font
    Nubo_Do_Debug(0);
    const char* start = kDefaultAddress;
    if (const char* invalid = read_arguments(argc, argv, &start)) {
        Tcl_DeleteInterp(interp);
        interp = nullptr;
        std::fprintf(stderr, "%s: invalid option: %s\n", name, invalid);
        *exit_status = 1;
        return false;
    }
    fetch_start();
    register_commands(interp);
    Tcl_SetVar2(interp, "address", nullptr, start, 0);
    Tcl_SetVar2(interp, "PELARO_VERSION", nullptr, PELARO_VERSION, 0);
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
