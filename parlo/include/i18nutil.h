/* i18nutil.h: the catalog library's string helpers. Each result is a new block from malloc,
 * exactly as long as the text and its NUL, which the caller releases with free. */
#ifndef PARLO_I18NUTIL_H
#define PARLO_I18NUTIL_H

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

/* `str1` followed by `str2`; the caller frees it. NULL only when memory ran out. */
char* __parlo_concat(const char* str1, const char* str2) PARLO_NOEXCEPT;

/* `str1`, `str2` and `str3` joined; the caller frees it. NULL only when memory ran out. */
char* __parlo_concat3(const char* str1, const char* str2, const char* str3) PARLO_NOEXCEPT;

/* A copy of `str`; the caller frees it. NULL only when memory ran out. */
char* __parlo_strdup(const char* str) PARLO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
