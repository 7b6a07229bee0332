// bench/corpus.h: what the C++ bench drivers share: the corpus pages, the thread's CPU time,
// and best-of rounds that run each contender in turn on the same bytes.
#ifndef BENCH_CORPUS_H
#define BENCH_CORPUS_H

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// The thread's own CPU time: a run that the scheduler interrupts is not charged for the pause.
inline double cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The .html pages of the folder that the command line names (BENCH CORPUS_DIR), sorted; false,
// with a message that names `bench`, on another command line or when there are no pages.
inline bool corpus_pages(int argc, char** argv, const char* bench,
                         std::vector<std::filesystem::path>* pages)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return false;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec))
        if (entry.path().extension() == ".html")
            pages->push_back(entry.path());
    std::sort(pages->begin(), pages->end());
    if (ec || pages->empty()) {
        std::fprintf(stderr, "%s: no .html pages in %s\n", bench, argv[1]);
        return false;
    }
    return true;
}

// The bytes of one page; false, with a message, when it cannot be read or is empty.
inline bool read_page(const char* bench, const std::filesystem::path& path, std::string* page)
{
    std::ifstream in(path, std::ios::binary);
    page->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || page->empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", bench, path.c_str());
        return false;
    }
    return true;
}

// One contender's run over a page; false when it fails.
using PageRun = bool (*)(const std::string& page);

// How long to measure: rounds until `min_seconds` in all and at least `min_runs` rounds;
// within a round each contender runs `back_to_back` times.
struct Rounds {
    double min_seconds;
    int min_runs;
    int back_to_back;
};

// The n contenders in turn, round after round, so that a change in the machine's load falls
// on all of them alike; the best run of each (in CPU seconds) in best[0..n). The index of the
// first contender that fails on the page, or -1.
inline int best_runs(const std::string& page, const PageRun* runs, int n, const Rounds& rounds,
                     double* best)
{
    std::fill(best, best + n, 1e30);
    double total = 0;
    for (int round = 0; round < rounds.min_runs || total < rounds.min_seconds; ++round) {
        for (int p = 0; p < n; ++p) {
            for (int again = 0; again < rounds.back_to_back; ++again) {
                double start = cpu_seconds();
                bool ok = runs[p](page);
                double s = cpu_seconds() - start;
                if (!ok)
                    return p;
                best[p] = std::min(best[p], s);
                total += s;
            }
        }
    }
    return -1;
}

#endif
