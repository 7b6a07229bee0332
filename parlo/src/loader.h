// parlo/src/loader.h: the catalog reader behind parlo_open, shared with parlo-mkcat so that the
// tool accepts and rejects exactly the files that the library does.
#ifndef PARLO_LOADER_H
#define PARLO_LOADER_H

#include "parlo.h"

namespace parlo {

// A handle with every field empty, released with parlo_free; nullptr when memory ran out.
i18n* new_handle() noexcept;

// Reads the catalog file in `cat->fp` into `cat`. On a rejection it returns false and, when
// `why` is given, points it at a fixed sentence saying why; the caller then frees `cat`.
bool load_entries(i18n* cat, const char** why) noexcept;

}  // namespace parlo

#endif
