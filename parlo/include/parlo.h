/* parlo.h: message catalogs. A catalog is found through NLSPATH, read whole into memory at
 * open, and answers each lookup with the caller's fallback when it cannot. */
#ifndef PARLO_H
#define PARLO_H

#include <stdio.h>

#ifndef PARLO_NOEXCEPT
#ifdef __cplusplus
#define PARLO_NOEXCEPT noexcept
#else
#define PARLO_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open catalog: the file (kept open), the values and the keys in file order, each array
 * closed by a NULL slot. Made only by parlo_open, which keeps more behind it; read its fields,
 * never change them, and release it with parlo_free. */
#ifdef __cplusplus
struct i18n {
#else
typedef struct i18n {
#endif
    FILE* fp;
    char** handles;
    char** index;
#ifdef __cplusplus
};
#else
} i18n;
#endif

/* Finds the catalog `name` + ".18c" through NLSPATH and loads it. The caller releases the
 * result with parlo_free; NULL when no catalog could be opened, with nothing left behind. */
struct i18n* parlo_open(const char* name) PARLO_NOEXCEPT;

/* The value stored for `key` (the first in file order), owned by the handle until parlo_free;
 * else `fallback` itself. `i18n` is a handle from parlo_open or NULL; a NULL handle or a NULL
 * key gives `fallback`. */
const char* parlo_get(struct i18n* i18n, const char* key, const char* fallback) PARLO_NOEXCEPT;

/* Releases the handle, its file and every string it handed out; NULL is a no-op. */
void parlo_free(struct i18n* i18n) PARLO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
