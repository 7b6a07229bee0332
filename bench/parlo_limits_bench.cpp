// bench/parlo_limits_bench.cpp: parlo on hostile input, each figure beside its floor.
//  - the search: a 1 MB name under NLSPATH elements of 300 and 1000 %N, then a catalog, beside
//    the open of that catalog alone;
//  - memory: the peak RSS of a process that opens a sparse catalog of 16-byte empty records
//    (256 MiB and 1 GiB), beside the file's size (the target: at most twice it);
//  - parlo-mkcat on a PO stream of 2^31 blank lines and one entry: its time and peak RSS,
//    beside cat reading the same stream.
// Usage: parlo_limits_bench PATH/TO/parlo-mkcat. Exits non-zero only when a result is wrong.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parlo.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string u64(std::uint64_t v)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    return fp && std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size()
           && std::fclose(fp) == 0;
}

// The best of kRuns opens under `nlspath` of the catalog `name`, which must translate "k".
double best_open_ms(const std::string& nlspath, const std::string& name, bool* ok)
{
    setenv("NLSPATH", nlspath.c_str(), 1);
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        auto t0 = Clock::now();
        i18n* cat = parlo_open(name.c_str());
        best = std::min(best, ms_since(t0));
        *ok = *ok && cat && std::strcmp(parlo_get(cat, "k", ""), "v") == 0;
        parlo_free(cat);
    }
    return best;
}

bool bench_search(const std::string& dir)
{
    std::string fixed = dir + "/fixed.18c";
    std::string catalog = std::string("\x7F" "18C\x01\x00\x00", 7) + u64(1) + "k" + u64(1) + "v"
                          + u64(1);
    if (!write_file(fixed, catalog))
        return false;
    const std::string name(1 << 20, 'n');
    bool ok = true;
    double floor = best_open_ms(fixed, name, &ok);
    std::printf("search: a 1 MB name, then the catalog (best of %d)\n", kRuns);
    std::printf("  %-34s %10.3f ms\n", "the catalog alone (floor)", floor);
    for (int directives : {300, 1000}) {
        std::string element;
        for (int i = 0; i < directives; ++i)
            element += "%N";
        double ms = best_open_ms(element + ";" + fixed, name, &ok);
        std::printf("  %-34s %10.3f ms   %8.2f x floor\n",
                    (std::to_string(directives) + " %N first").c_str(), ms, ms / floor);
    }
    if (!ok)
        std::fprintf(stderr, "parlo_limits_bench: an open did not find the catalog\n");
    return ok;
}

// The peak RSS in KiB of a child that runs `job`, and its exit status.
template <typename Job>
long child_peak_kib(Job job, int* status)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(job());
    struct rusage ru;
    if (pid < 0 || wait4(pid, status, 0, &ru) != pid)
        return -1;
    return ru.ru_maxrss;
}

bool bench_sparse(const std::string& dir)
{
    std::printf("memory: a sparse catalog of 16-byte empty records, opened in a child\n");
    int status = 0;
    long base = child_peak_kib([] { return 0; }, &status);
    for (std::uint64_t mib : {256, 1024}) {
        const std::uint64_t size = mib << 20;
        const std::uint64_t records = (size - 15) / 16;
        std::string path = dir + "/sparse.18c";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string head("\x7F" "18C\x01\x00\x00", 7), tail = u64(records);
        bool written = fd >= 0 && write(fd, head.data(), head.size()) == 7
                       && ftruncate(fd, static_cast<off_t>(size)) == 0
                       && pwrite(fd, tail.data(), 8, static_cast<off_t>(size - 8)) == 8;
        if (fd >= 0)
            close(fd);
        if (!written)
            return false;
        setenv("NLSPATH", path.c_str(), 1);
        auto t0 = Clock::now();
        long peak = child_peak_kib([records] {
            i18n* cat = parlo_open("x");
            bool ok = cat && parlo_get(cat, "", nullptr) && !cat->index[records];
            return ok ? 0 : 1;                      // the process's end releases the catalog
        }, &status);
        double ms = ms_since(t0);
        unlink(path.c_str());
        if (peak < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "parlo_limits_bench: the %" PRIu64 " MiB catalog did not "
                                 "open whole\n", mib);
            return false;
        }
        double held = (peak - base) / 1024.0;
        std::printf("  %5" PRIu64 " MiB file: peak %8.1f MiB over a bare child, %6.2f x the "
                    "file (target <= 2: %s), %.0f ms\n", mib, held, held / mib,
                    held <= 2.0 * mib ? "met" : "MISSED", ms);
    }
    return true;
}

// Runs `cmd` through the shell with its standard input fed `blank` line breaks and then
// `tail`; its time in ms, and its peak RSS in KiB through *peak.
double run_fed(const std::string& cmd, std::uint64_t blank, const std::string& tail,
               long* peak, int* status)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[0], 0);
        close(pipefd[0]);
        close(pipefd[1]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[0]);
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    const std::string block(1 << 20, '\n');
    for (std::uint64_t left = blank; left > 0;) {
        ssize_t w = write(pipefd[1], block.data(), std::min<std::uint64_t>(left, block.size()));
        if (w <= 0)
            break;
        left -= static_cast<std::uint64_t>(w);
    }
    if (write(pipefd[1], tail.data(), tail.size()) < 0)
        *status = -1;
    close(pipefd[1]);
    signal(SIGPIPE, old);
    struct rusage ru;
    if (pid < 0 || wait4(pid, status, 0, &ru) != pid)
        return -1;
    *peak = ru.ru_maxrss;
    return ms_since(t0);
}

bool bench_mkcat(const std::string& dir, const std::string& mkcat)
{
    const std::uint64_t blank = 1ULL << 31;
    const std::string tail = "msgid \"k\"\nmsgstr \"v\"\n";
    long tool_peak = 0, cat_peak = 0;
    int status = 0;
    double floor = run_fed("exec cat >/dev/null", blank, tail, &cat_peak, &status);
    double ms = run_fed("exec '" + mkcat + "' /dev/stdin '" + dir + "/out.18c'", blank, tail,
                        &tool_peak, &status);
    if (ms < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "parlo_limits_bench: parlo-mkcat did not compile the stream\n");
        return false;
    }
    std::printf("parlo-mkcat: 2^31 blank lines and one entry (%.2f GB) through a pipe\n",
                blank / 1e9);
    std::printf("  %-34s %10.0f ms   peak %6ld KiB\n", "cat >/dev/null (floor)", floor,
                cat_peak);
    std::printf("  %-34s %10.0f ms   peak %6ld KiB   %6.2f x floor\n", "parlo-mkcat", ms,
                tool_peak, ms / floor);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlo_limits_bench PATH/TO/parlo-mkcat\n");
        return 2;
    }
    char tmpl[] = "/tmp/parlo-limits-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    std::string dir = tmpl;
    bool ok = bench_search(dir) && bench_sparse(dir) && bench_mkcat(dir, argv[1]);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        ok = false;
    return ok ? 0 : 1;
}
