// host/main.cpp: the browser's entry: start up, evaluate the interface script, run the event
// loop until no main window is left. The steps themselves are startup.cpp's.
#include "startup.h"

#include <tk.h>

int main(int argc, char* argv[])
{
    startup_clocks.main_entered = clock_microseconds();
    int exit_status = 0;
    if (!start_up(argc, argv, &exit_status))
        return exit_status;
    if (!run_ui_script())
        return -1;
    Tk_MainLoop();
    return shut_down();
}
