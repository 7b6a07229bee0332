// host/pelaro_tcl.h: the user-interface script, compiled into the program at build time from
// build/ui/interface.tcl, the join of the files that ui/CMakeLists.txt lists (host/embed.cmake
// writes the array).
#ifndef PELARO_HOST_PELARO_TCL_H
#define PELARO_HOST_PELARO_TCL_H

/// The script's bytes, without a terminating NUL.
extern const unsigned char pelaro_tcl[];

/// The number of bytes in pelaro_tcl.
extern const unsigned int pelaro_tcl_len;

#endif
