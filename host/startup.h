// host/startup.h: the browser's start-up, shared by the program and its test executable.
// Both run exactly these steps; what follows them (the event loop, a test script) is theirs.
#ifndef PELARO_HOST_STARTUP_H
#define PELARO_HOST_STARTUP_H

#include "interp.h"

/// Locale, NLSPATH, the interpreter with Tcl and Tk, the command line, the fetch state, the
/// script commands and the globals `address` and `PELARO_VERSION`. False when the program must
/// end now, with the message written and its exit status in *exit_status.
bool start_up(int argc, char* argv[], int* exit_status);

/// Microsecond clocks (Tcl's [clock microseconds]) taken at start-up: main entered, Tcl_Init
/// done, Tk_Init done. The test executable hands them to the benchmarks.
struct StartupClocks {
    long long main_entered = 0;
    long long tcl_ready = 0;
    long long tk_ready = 0;
};
extern StartupClocks startup_clocks;
long long clock_microseconds();

/// Evaluates the embedded user-interface script at global level. False after writing
/// "Tcl error: ..." when it raised an error; the program then ends with status -1.
bool run_ui_script();

/// Releases the script buffer and deletes the interpreter; the program's status, 0.
int shut_down();

#endif
