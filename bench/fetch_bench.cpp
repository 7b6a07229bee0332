// bench/fetch_bench.cpp: a 64 MiB body fetched from the loopback test server through nubo, as
// the browser host fetches a page, next to curl on the same URL in the same run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "nubo.h"
#include "test_server.h"

namespace {

constexpr size_t kBody = 64 * 1024 * 1024;
constexpr int kRuns = 11;
const char kPath[] = "/big";

using Clock = std::chrono::steady_clock;

// The body as the host captures it: one buffer from the interpreter's allocator that grows
// geometrically.
struct Capture {
    char* data = nullptr;
    size_t len = 0;
    size_t cap = 0;
    int status = 0;
    bool failed = false;
    bool discard = false;       // a run that measures the transfer alone, keeping nothing
};
Capture capture;

void status_handler(NuboClient*, int code)
{
    capture.status = code;
}

void data_handler(NuboClient*, const char* bytes, unsigned length)
{
    if (capture.discard) {
        capture.len += length;
        return;
    }
    size_t need = capture.len + length;
    if (need > capture.cap) {
        size_t cap = std::max(need, capture.cap * 2 + 4096);
        char* grown = Tcl_AttemptRealloc(capture.data, static_cast<unsigned>(cap));
        if (!grown) {
            capture.failed = true;
            return;
        }
        capture.data = grown;
        capture.cap = cap;
    }
    std::memcpy(capture.data + capture.len, bytes, length);
    capture.len += length;
}

// True when the captured body is exactly the server's generated body, checked in place.
bool body_is_right()
{
    std::string line = TestServer::generated_body(64);
    if (capture.len != kBody)
        return false;
    for (size_t i = 0; i < capture.len; ++i)
        if (capture.data[i] != line[i % 64])
            return false;
    return true;
}

// Seconds for one fetch through nubo, or a negative number when it failed.
double nubo_fetch(int port, bool discard, std::string* err)
{
    if (capture.data)
        Tcl_Free(capture.data);
    capture = Capture();
    capture.discard = discard;
    auto t0 = Clock::now();
    NuboClient* client = Nubo_Create("http", "127.0.0.1", port);
    if (!client) {
        *err = "Nubo_Create made no client";
        return -1;
    }
    Nubo_On(client, "status", reinterpret_cast<Nubo_Handler>(status_handler));
    Nubo_On(client, "data", reinterpret_cast<Nubo_Handler>(data_handler));
    Nubo_Set_Method(client, "GET");
    Nubo_Set_Path(client, kPath);
    int rc = Nubo_Send_Request(client);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    Nubo_Free_Client(client);
    if (rc != 0 || capture.failed || capture.status != 200) {
        *err = "nubo: request answered " + std::to_string(rc) + ", status " +
               std::to_string(capture.status);
        return -1;
    }
    if (discard ? capture.len != kBody : !body_is_right()) {
        *err = "nubo: the body differs (" + std::to_string(capture.len) + " bytes)";
        return -1;
    }
    return secs;
}

// One `curl -s -o /dev/null -w %{time_total} URL`: its wall time (process included) and its own
// transfer time, or false when it failed.
bool curl_fetch(const char* curl, const std::string& url, double* wall, double* own,
                std::string* err)
{
    int out[2];
    if (pipe(out) != 0) {
        *err = "pipe failed";
        return false;
    }
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(curl, curl, "-s", "-o", "/dev/null", "-w", "%{time_total} %{size_download}",
              url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double size = 0;
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf", own, &size) != 2 || size != kBody) {
        *err = std::string("curl failed: ") + text;
        return false;
    }
    return true;
}

// Seconds to write the body's size into memory the process has not touched yet, in pieces as
// libcurl hands them over: the floor for keeping a body that nothing else pays (curl's /dev/null
// does not).
double fresh_memory_floor()
{
    static char piece[16384];
    std::memset(piece, 'x', sizeof piece);
    auto t0 = Clock::now();
    char* block = static_cast<char*>(std::malloc(kBody));
    if (!block)
        return -1;
    for (size_t at = 0; at < kBody; at += sizeof piece)
        std::memcpy(block + at, piece, sizeof piece);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    volatile char keep = block[kBody / 2];
    (void)keep;
    std::free(block);
    return secs;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* curl = argc > 1 ? argv[1] : "/usr/bin/curl";
    TestServer server;
    server.add_route(Route(kPath).header("Content-Type", "application/octet-stream")
                         .generate(kBody));
    std::string err;
    if (!server.start(&err) || Nubo_Library_Init() != 0) {
        std::fprintf(stderr, "fetch_bench: cannot start: %s\n", err.c_str());
        return 1;
    }
    std::string url = server.url(kPath);
    std::vector<double> nubo_s, bare_s, curl_wall, curl_own, floor_s;
    for (int run = 0; run < kRuns; ++run) {     // interleaved, so that load hits all alike
        double wall = 0, own = 0;
        double secs = nubo_fetch(server.port(), false, &err);
        double bare = secs < 0 ? -1 : nubo_fetch(server.port(), true, &err);
        if (secs < 0 || bare < 0 || !curl_fetch(curl, url, &wall, &own, &err)) {
            std::fprintf(stderr, "fetch_bench: %s\n", err.c_str());
            return 1;
        }
        nubo_s.push_back(secs);
        bare_s.push_back(bare);
        curl_wall.push_back(wall);
        curl_own.push_back(own);
    }
    if (capture.data)
        Tcl_Free(capture.data);
    capture.data = nullptr;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;   // ru_maxrss is in KiB
    for (int run = 0; run < kRuns; ++run)       // after the peak was read: it holds a body too
        floor_s.push_back(fresh_memory_floor());

    double ratio = median(nubo_s) / median(curl_own);
    double ratio_wall = median(nubo_s) / median(curl_wall);
    double mem = peak / kBody;
    std::printf("fetch of a %zu MiB body from 127.0.0.1, %d runs each (median, best):\n",
                kBody >> 20, kRuns);
    std::printf("  nubo                 %8.1f ms %8.1f ms  %7.0f MB/s\n", median(nubo_s) * 1e3,
                best(nubo_s) * 1e3, kBody / median(nubo_s) / 1e6);
    std::printf("  nubo, data discarded %8.1f ms %8.1f ms  %7.0f MB/s\n", median(bare_s) * 1e3,
                best(bare_s) * 1e3, kBody / median(bare_s) / 1e6);
    std::printf("  curl (its own time)  %8.1f ms %8.1f ms  %7.0f MB/s\n",
                median(curl_own) * 1e3, best(curl_own) * 1e3, kBody / median(curl_own) / 1e6);
    std::printf("  curl (whole process) %8.1f ms %8.1f ms\n", median(curl_wall) * 1e3,
                best(curl_wall) * 1e3);
    std::printf("  body into fresh memory, no network (the floor of keeping it) %.1f ms\n",
                median(floor_s) * 1e3);
    std::printf("time ratio nubo / curl: %.2f against curl's own time, %.2f against the whole "
                "process (target at most 1.5: %s)\n", ratio, ratio_wall, verdict(ratio <= 1.5));
    std::printf("peak memory: %.1f MiB max RSS, %.2f times the body (target at most 2.5: %s)\n",
                peak / (1 << 20), mem, verdict(mem <= 2.5));
    return 0;
}
