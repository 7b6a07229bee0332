// bench/url_parse_bench.cpp: url_parse on hrefs of 1 MB (many segments, one long segment,
// ".." steps), through the command in a plain Tcl interpreter, beside Nubo_Parse_URL of an
// absolute address of the same length, which any resolution has to read at least once.
// Prints min/avg/max per shape and "met" or "MISSED" against 50 ms; exits non-zero only when
// a result is wrong or cannot be measured, not when the target is missed.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include <tcl.h>

#include "links.h"
#include "nubo.h"

namespace {

constexpr int kRuns = 7;
constexpr double kTargetMs = 50;
constexpr size_t kLength = 1 << 20;

double cpu_ms()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

std::string repeated(const std::string& unit, size_t length)
{
    std::string out;
    while (out.size() + unit.size() <= length)
        out += unit;
    return out;
}

struct Times {
    double min = 1e30, sum = 0, max = 0;
    void add(double ms)
    {
        min = std::min(min, ms);
        max = std::max(max, ms);
        sum += ms;
    }
};

}  // namespace

int main()
{
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    Tcl_CreateCommand(interp, "url_parse", tcl_url_parse, nullptr, nullptr);
    const std::string base = "http://host/dir/page.html";
    const struct { const char* what; std::string link; std::string want; } shapes[] = {
        {"\"a/\" segments", repeated("a/", kLength), "http://host/dir/" + repeated("a/", kLength)},
        {"one segment", std::string(kLength, 'a'), "http://host/dir/" + std::string(kLength, 'a')},
        {"\"a/../\" steps", repeated("a/../", kLength), "http://host/dir/"},
        {"\"../\" above the root", repeated("../", kLength), "http://host/"},
    };
    Tcl_Obj* command = Tcl_NewStringObj("url_parse", -1);
    Tcl_IncrRefCount(command);
    bool wrong = false;
    std::printf("%-22s %10s %10s %10s %10s %8s\n", "href (1 MiB)", "min ms", "avg ms", "max ms",
                "floor ms", "ratio");
    for (const auto& shape : shapes) {
        Tcl_Obj* words[3] = {command, Tcl_NewStringObj(base.c_str(), -1),
                             Tcl_NewStringObj(shape.link.data(), shape.link.size())};
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        std::string absolute = "http://host/" + shape.link;
        Times resolve, floor;
        for (int run = 0; run < kRuns; ++run) {
            double start = cpu_ms();
            int code = Tcl_EvalObjv(interp, 3, words, 0);
            resolve.add(cpu_ms() - start);
            if (code != TCL_OK || shape.want != Tcl_GetStringResult(interp))
                wrong = true;
            start = cpu_ms();
            NuboURL* url = Nubo_Parse_URL(absolute.c_str());
            floor.add(cpu_ms() - start);
            if (!url)
                wrong = true;
            Nubo_Free_URL(url);
        }
        std::printf("%-22s %10.2f %10.2f %10.2f %10.2f %8.1f %s\n", shape.what, resolve.min,
                    resolve.sum / kRuns, resolve.max, floor.min, resolve.min / floor.min,
                    resolve.max < kTargetMs ? "met" : "MISSED");
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
    }
    Tcl_DecrRefCount(command);
    Tcl_DeleteInterp(interp);
    if (wrong)
        std::fprintf(stderr, "url_parse_bench: a resolution gave a wrong result\n");
    return wrong ? 1 : 0;
}
