// host/command_result.h: how the script commands answer. A result is either a fixed text,
// which the interpreter copies, or a Tcl_Alloc buffer, which it takes over and frees.
#ifndef PELARO_HOST_COMMAND_RESULT_H
#define PELARO_HOST_COMMAND_RESULT_H

#include <cstdio>
#include <cstring>

#include <tcl.h>

/// Sets a fixed text as the result; TCL_ERROR.
inline int fail(Tcl_Interp* interp, const char* text)
{
    Tcl_SetResult(interp, const_cast<char*>(text), TCL_VOLATILE);
    return TCL_ERROR;
}

/// Sets a fixed text as the result; TCL_OK.
inline int done(Tcl_Interp* interp, const char* text)
{
    Tcl_SetResult(interp, const_cast<char*>(text), TCL_VOLATILE);
    return TCL_OK;
}

/// Hands a Tcl_Alloc buffer over to the interpreter as the result; TCL_OK.
inline int done_dynamic(Tcl_Interp* interp, char* buffer)
{
    Tcl_SetResult(interp, buffer, TCL_DYNAMIC);
    return TCL_OK;
}

/// A copy of `text` in a Tcl_Alloc buffer, for a dynamic result.
inline char* tcl_copy(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = Tcl_Alloc(static_cast<unsigned>(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

/// An error raised by script code that a callback ran is reported and otherwise ignored; a
/// break, continue or return is forgotten too.
inline void report_script_error(Tcl_Interp* interp, int code)
{
    if (code == TCL_ERROR)
        std::fprintf(stderr, "Tcl error: %s\n", Tcl_GetStringResult(interp));
    if (code != TCL_OK)
        Tcl_ResetResult(interp);
}

#endif
