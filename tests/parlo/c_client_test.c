/* tests/parlo/c_client_test.c: a C program (C89 and later, and C++) that uses libparlo.so
 * through both headers, as programs outside the browser do. Usage: c_client_test CATALOG_FOLDER */
#include "i18nutil.h"
#include "parlo.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int passed, failed;

static void check(int ok, const char* what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAIL: %s\n", what);
    }
}

int main(int argc, char** argv)
{
    const char* fallback = "Quit";
    char* nlspath;
    i18n* cat;
    char* joined;

    if (argc != 2) {
        fprintf(stderr, "usage: c_client_test CATALOG_FOLDER\n");
        return 2;
    }
    nlspath = __parlo_concat3("missing/%N;", argv[1], "/%N");
    check(nlspath != NULL, "__parlo_concat3 gives a string");
    if (!nlspath || setenv("NLSPATH", nlspath, 1) != 0)
        return 1;
    free(nlspath);

    cat = parlo_open("c_client");
    check(cat != NULL, "parlo_open finds c_client.18c in the second element");
    check(cat && cat->fp && cat->index && cat->handles, "the handle's three fields are set");
    check(strcmp(parlo_get(cat, "Open", "Open"), "\xc3\x96" "ffnen") == 0, "Open is translated");
    check(parlo_get(cat, "Quit", fallback) == fallback, "a fuzzy entry gives the fallback");
    check(parlo_get(NULL, "Open", fallback) == fallback, "a NULL handle gives the fallback");
    check(cat && cat->index[0] && strcmp(cat->index[0], "File") == 0 && !cat->index[2],
          "keys in file order, then the NULL slot");
    parlo_free(cat);
    parlo_free(NULL);

    joined = __parlo_concat("ab", "");
    check(joined && strcmp(joined, "ab") == 0, "__parlo_concat");
    free(joined);
    joined = __parlo_strdup("");
    check(joined && joined[0] == '\0', "__parlo_strdup of the empty string");
    free(joined);

    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
