// host/links.h: url_parse, which resolves a link of the page against the address bar's text.
#ifndef PELARO_HOST_LINKS_H
#define PELARO_HOST_LINKS_H

#include <tcl.h>

int tcl_url_parse(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

#endif
