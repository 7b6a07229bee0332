// host/find.cpp: text_find (see find.h).
// Tests: tests/ui/find.test (the search alone).
#include "find.h"

#include <cstring>
#include <vector>

#include "command_result.h"

namespace {

// The match of needle[0..m) in text[0..n), read from `from` on in steps of `dir` (1 or -1):
// with dir -1 both are read backwards, the needle from its last character. Returns the index
// in text where the match found first begins, or -1.
long scan(const Tcl_UniChar* needle, long m, const Tcl_UniChar* text, long n, long from, int dir)
{
    // border[k]: the length of the longest proper border of the needle's first k + 1 characters
    // (read in the scan's direction).
    std::vector<long> border(m, 0);
    auto nch = [&](long i) { return dir > 0 ? needle[i] : needle[m - 1 - i]; };
    for (long k = 1, b = 0; k < m; ++k) {
        while (b > 0 && nch(k) != nch(b))
            b = border[b - 1];
        if (nch(k) == nch(b))
            ++b;
        border[k] = b;
    }
    long matched = 0;
    for (long i = from; i >= 0 && i < n; i += dir) {
        while (matched > 0 && text[i] != nch(matched))
            matched = border[matched - 1];
        if (text[i] == nch(matched))
            ++matched;
        if (matched == m)
            return dir > 0 ? i - m + 1 : i;
    }
    return -1;
}

}  // namespace

int tcl_text_find(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    int index = 0;
    if (objc < 4 || objc > 5
        || (objc == 5 && Tcl_GetIntFromObj(nullptr, objv[4], &index) != TCL_OK)) {
        return fail(interp, "argument error");
    }
    const char* how = Tcl_GetString(objv[1]);
    int dir = std::strcmp(how, "first") == 0 ? 1 : std::strcmp(how, "last") == 0 ? -1 : 0;
    if (dir == 0) {
        return fail(interp, "argument error");
    }
    int m = 0;
    int n = 0;
    const Tcl_UniChar* needle = Tcl_GetUnicodeFromObj(objv[2], &m);
    // The text is likely the needle's own object only when they are one: read the needle first.
    std::vector<Tcl_UniChar> own(needle, needle + m);
    const Tcl_UniChar* text = Tcl_GetUnicodeFromObj(objv[3], &n);
    long found = -1;
    if (m > 0 && m <= n) {
        long from;
        if (dir > 0) {
            from = objc == 5 ? (index < 0 ? 0 : index) : 0;
        } else {
            // a match ends at index at the latest
            from = objc == 5 && index < n - 1 ? index : n - 1;
        }
        found = scan(own.data(), m, text, n, from, dir);
    }
    Tcl_SetObjResult(interp, Tcl_NewLongObj(found));
    return TCL_OK;
}
