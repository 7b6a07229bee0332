// tests/host/pelaro_test.cpp: the browser's test executable. It starts up exactly as pelaro
// does, then evaluates a test script (after the interface script with --ui) at global level
// instead of running the event loop.
#include "startup.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tcl.h>

#include "nubo_limits.h"

namespace {

// PELARO_TEST_LIMITS="CONNECT IDLE TOTAL" (milliseconds) shortens nubo's time limits, so that
// a script test sees a stalled or dripping server given up on without waiting a minute. The
// browser itself reads no such variable. False when the value is malformed.
bool shorten_limits()
{
    const char* text = std::getenv("PELARO_TEST_LIMITS");
    if (!text)
        return true;
    nubo::Limits limits = nubo::limits();
    char end = '\0';
    if (std::sscanf(text, "%ld %ld %ld %c", &limits.connect_timeout_ms, &limits.idle_timeout_ms,
                    &limits.total_timeout_ms, &end) != 3 ||
        limits.connect_timeout_ms <= 0 || limits.idle_timeout_ms <= 0 ||
        limits.total_timeout_ms <= 0)
        return false;
    nubo::set_limits(limits);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    startup_clocks.main_entered = clock_microseconds();
    int first = 1;
    bool with_ui = argc > first && std::strcmp(argv[first], "--ui") == 0;
    if (with_ui)
        ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--ui] SCRIPT [BROWSER ARGS...]\n", argv[0]);
        return 2;
    }
    if (!shorten_limits()) {
        std::fprintf(stderr, "%s: PELARO_TEST_LIMITS is CONNECT IDLE TOTAL in milliseconds\n",
                     argv[0]);
        return 2;
    }
    const char* test_script = argv[first];
    std::vector<char*> browser_args{argv[0]};   // the browser sees its own command line
    browser_args.insert(browser_args.end(), argv + first + 1, argv + argc);
    browser_args.push_back(nullptr);

    int exit_status = 0;
    if (!start_up(static_cast<int>(browser_args.size()) - 1, browser_args.data(), &exit_status))
        return exit_status;
    // The start-up's clocks, for the benchmarks: main entered, Tcl_Init and Tk_Init done.
    char clocks[80];
    std::snprintf(clocks, sizeof clocks, "%lld %lld %lld", startup_clocks.main_entered,
                  startup_clocks.tcl_ready, startup_clocks.tk_ready);
    Tcl_SetVar2(interp, "startup_clocks", nullptr, clocks, TCL_GLOBAL_ONLY);
    if (with_ui && !run_ui_script())
        return -1;
    Tcl_SetVar2(interp, "argv0", nullptr, test_script, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argv", nullptr, "", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argc", nullptr, "0", TCL_GLOBAL_ONLY);
    if (Tcl_EvalFile(interp, test_script) == TCL_ERROR) {
        const char* trace = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
        std::fprintf(stderr, "Tcl error: %s\n", trace ? trace : Tcl_GetStringResult(interp));
        return 1;
    }
    return shut_down();     // a script that does not call exit ends with 0
}
