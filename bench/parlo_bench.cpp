// bench/parlo_bench.cpp: parlo's open and lookup beside glibc's catgets (a gencat catalog) and
// gettext's dgettext (a msgfmt catalog), built from one PO file per size in the same run.
// Usage: parlo_bench PATH/TO/parlo-mkcat
#include <libintl.h>
#include <nl_types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "parlo.h"

namespace {

using Clock = std::chrono::steady_clock;
using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr int kRuns = 9;                 // timed runs per figure; the best one is reported
constexpr int kOpenSamples = 25;         // opens per library and size
constexpr double kRunSeconds = 0.04;     // lower bound on one timed lookup run

template <typename T>
void keep(T const& value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}

// The browser's own keys, in the order its interface first asks for them.
Entries browser_entries()
{
    return {{"Jump", "Springen"}, {"File", "Datei"}, {"About", "\xc3\x9c" "ber"},
            {"Version", "Pelaro-Version"}, {"Email", "Geschrieben von der Pelaro-Gruppe"},
            {"Copyright", "Copyright 2026 die Pelaro-Autoren"},
            {"License", "Verteilt unter der MIT-Lizenz"}, {"Open", "\xc3\x96" "ffnen"},
            {"Cancel", "Abbrechen"}, {"Quit", "Beenden"}, {"Loading", "Lade"},
            {"about_html_start", "<html><head></head><body><h1>about:</h1><hr>Pelaro-Version "},
            {"about_html_end", "<br>Copyright 2026 die Pelaro-Autoren</body></html>"},
            {"Loaded", "Geladen"}};
}

// Made-up interface keys of 5 to 30 bytes, all different, with values of similar length.
Entries generated_entries(int n)
{
    Entries out;
    unsigned state = 12345;
    for (int i = 0; i < n; ++i) {
        std::string key;
        state = state * 1103515245u + 12345u;
        int len = 3 + static_cast<int>((state >> 16) % 22);
        for (int k = 0; k < len; ++k) {
            state = state * 1103515245u + 12345u;
            key += static_cast<char>('a' + (state >> 16) % 26);
        }
        key += "_" + std::to_string(i);
        out.emplace_back(key, "Wert " + key);
    }
    return out;
}

bool run(const std::string& cmd)
{
    if (std::system(cmd.c_str()) == 0)
        return true;
    std::fprintf(stderr, "parlo_bench: failed: %s\n", cmd.c_str());
    return false;
}

struct Peers {
    std::string parlo_name;      // catalog name for parlo_open, found through NLSPATH
    std::string catgets_path;    // gencat catalog
    std::string domain;          // text domain bound to the bench folder
    std::size_t parlo_bytes, catgets_bytes, gettext_bytes;
};

// Writes one PO file and makes the three catalogs from it (gettext's once per open sample,
// since a text domain is loaded only once per process).
bool make_catalogs(const std::string& dir, const std::string& mkcat, const Entries& entries,
                   Peers* p)
{
    std::string tag = std::to_string(entries.size());
    std::string po = dir + "/bench" + tag + ".po";
    std::ofstream out(po);
    out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const auto& e : entries)
        out << "\nmsgid \"" << e.first << "\"\nmsgstr \"" << e.second << "\"\n";
    out.close();
    std::ofstream msg(dir + "/bench" + tag + ".msg");
    msg << "$set 1\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        msg << i + 1 << " " << entries[i].second << "\n";
    msg.close();
    p->parlo_name = "bench" + tag;
    p->catgets_path = dir + "/bench" + tag + ".cat";
    p->domain = "bench" + tag;
    std::string mo_dir = dir + "/C.UTF-8/LC_MESSAGES/";
    if (!run("'" + mkcat + "' '" + po + "' '" + dir + "/" + p->parlo_name + ".18c'")
        || !run("gencat '" + p->catgets_path + "' '" + dir + "/bench" + tag + ".msg'")
        || !run("mkdir -p '" + mo_dir + "' && msgfmt -o '" + mo_dir + p->domain + ".mo' '"
                + po + "'"))
        return false;
    for (int k = 0; k < kOpenSamples; ++k) {
        std::filesystem::create_hard_link(mo_dir + p->domain + ".mo",
                                          mo_dir + p->domain + "_" + std::to_string(k) + ".mo");
        bindtextdomain((p->domain + "_" + std::to_string(k)).c_str(), dir.c_str());
    }
    bindtextdomain(p->domain.c_str(), dir.c_str());
    p->parlo_bytes = std::filesystem::file_size(dir + "/" + p->parlo_name + ".18c");
    p->catgets_bytes = std::filesystem::file_size(p->catgets_path);
    p->gettext_bytes = std::filesystem::file_size(mo_dir + p->domain + ".mo");
    return true;
}

struct Figure {
    double best;
    double mean;
};

// A call count for `op` that fills one timed run of at least kRunSeconds.
template <typename Op>
long calibrate(Op op)
{
    for (long iters = 1;; iters *= 4) {
        auto t0 = Clock::now();
        for (long i = 0; i < iters; ++i)
            keep(op());
        if (std::chrono::duration<double>(Clock::now() - t0).count() > kRunSeconds / 4)
            return iters * 4;
    }
}

template <typename Op>
double time_run(Op op, long iters)
{
    auto t0 = Clock::now();
    for (long i = 0; i < iters; ++i)
        keep(op());
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / iters;
}

void add_sample(Figure* f, double value, int samples)
{
    f->best = std::min(f->best, value);
    f->mean += value / samples;
}

// Times the three peers' lookups in turn, run after run, so that a change in the machine's
// load falls on all three alike; nanoseconds per call.
template <typename A, typename B, typename C>
void time_lookups(A a, B b, C c, Figure* fa, Figure* fb, Figure* fc)
{
    long na = calibrate(a), nb = calibrate(b), nc = calibrate(c);
    *fa = *fb = *fc = Figure{1e300, 0};
    for (int r = 0; r < kRuns; ++r) {
        add_sample(fa, time_run(a, na), kRuns);
        add_sample(fb, time_run(b, nb), kRuns);
        add_sample(fc, time_run(c, nc), kRuns);
    }
}

// Times kOpenSamples opens of each peer in turn, each from nothing to the first answer;
// microseconds.
template <typename A, typename B, typename C>
void time_opens(A a, B b, C c, Figure* fa, Figure* fb, Figure* fc)
{
    *fa = *fb = *fc = Figure{1e300, 0};
    for (int k = 0; k < kOpenSamples; ++k) {
        auto t0 = Clock::now();
        a(k);
        auto t1 = Clock::now();
        b(k);
        auto t2 = Clock::now();
        c(k);
        auto t3 = Clock::now();
        add_sample(fa, std::chrono::duration<double, std::micro>(t1 - t0).count(), kOpenSamples);
        add_sample(fb, std::chrono::duration<double, std::micro>(t2 - t1).count(), kOpenSamples);
        add_sample(fc, std::chrono::duration<double, std::micro>(t3 - t2).count(), kOpenSamples);
    }
}

void print_row(const char* what, const char* unit, Figure parlo, Figure cat, Figure gt)
{
    std::printf("  %-22s %10.2f %10.2f %10.2f %s   %8.2f %8.2f\n", what, parlo.best, cat.best,
                gt.best, unit, parlo.best / cat.best, parlo.best / gt.best);
    std::printf("  %-22s %10.2f %10.2f %10.2f %s\n", "  (mean of runs)", parlo.mean, cat.mean,
                gt.mean, unit);
}

bool bench_size(const std::string& dir, const std::string& mkcat, const Entries& entries)
{
    Peers p;
    if (!make_catalogs(dir, mkcat, entries, &p))
        return false;
    const std::size_t mid = entries.size() / 2;
    const std::string hit_key = entries[mid].first;
    const std::string& hit_value = entries[mid].second;
    const std::string miss_key = "Missing_entry";
    const int hit_msg = static_cast<int>(mid) + 1;
    const int miss_msg = static_cast<int>(entries.size()) + 1;
    const char* fallback = "fallback";

    setenv("NLSPATH", (dir + "/%N").c_str(), 1);
    i18n* cat = parlo_open(p.parlo_name.c_str());
    nl_catd catd = catopen(p.catgets_path.c_str(), NL_CAT_LOCALE);
    const char* domain = p.domain.c_str();
    // Each peer must really answer with the translation, and with the fallback on a miss.
    if (!cat || catd == reinterpret_cast<nl_catd>(-1)
        || hit_value != parlo_get(cat, hit_key.c_str(), fallback)
        || hit_value != catgets(catd, 1, hit_msg, fallback)
        || hit_value != dgettext(domain, hit_key.c_str())
        || parlo_get(cat, miss_key.c_str(), fallback) != fallback
        || catgets(catd, 1, miss_msg, fallback) != fallback
        || dgettext(domain, miss_key.c_str()) != miss_key.c_str()) {
        std::fprintf(stderr, "parlo_bench: a peer does not translate the %zu-entry catalog\n",
                     entries.size());
        return false;
    }

    // Every open must end in the translation too, or its figure would measure nothing.
    bool translated = true;
    auto check = [&](const char* got) { translated = translated && hit_value == got; };
    Figure open_parlo, open_cat, open_gt;
    time_opens(
        [&](int) {
            i18n* c = parlo_open(p.parlo_name.c_str());
            check(parlo_get(c, hit_key.c_str(), fallback));
            parlo_free(c);
        },
        [&](int) {
            nl_catd c = catopen(p.catgets_path.c_str(), NL_CAT_LOCALE);
            check(catgets(c, 1, hit_msg, fallback));
            catclose(c);
        },
        [&](int k) {
            check(dgettext((p.domain + "_" + std::to_string(k)).c_str(), hit_key.c_str()));
        },
        &open_parlo, &open_cat, &open_gt);
    if (!translated) {
        std::fprintf(stderr, "parlo_bench: an open of the %zu-entry catalog did not translate\n",
                     entries.size());
        return false;
    }
    const char* hit = hit_key.c_str();
    const char* miss = miss_key.c_str();
    Figure hit_parlo, hit_cat, hit_gt, miss_parlo, miss_cat, miss_gt;
    time_lookups([&] { return parlo_get(cat, hit, fallback); },
                 [&] { return catgets(catd, 1, hit_msg, fallback); },
                 [&] { return dgettext(domain, hit); }, &hit_parlo, &hit_cat, &hit_gt);
    time_lookups([&] { return parlo_get(cat, miss, fallback); },
                 [&] { return catgets(catd, 1, miss_msg, fallback); },
                 [&] { return dgettext(domain, miss); }, &miss_parlo, &miss_cat, &miss_gt);

    std::printf("\n%zu entries (files: .18c %zu B, gencat %zu B, .mo %zu B); hit \"%s\" (entry "
                "%zu), miss \"%s\"\n", entries.size(), p.parlo_bytes, p.catgets_bytes,
                p.gettext_bytes, hit, mid + 1, miss);
    std::printf("  %-22s %10s %10s %10s      %8s %8s\n", "best of runs", "parlo", "catgets",
                "dgettext", "/catgets", "/dgettext");
    print_row("open + first lookup", "us", open_parlo, open_cat, open_gt);
    print_row("hit in the middle", "ns", hit_parlo, hit_cat, hit_gt);
    print_row("miss", "ns", miss_parlo, miss_cat, miss_gt);
    if (entries.size() == 14) {
        bool met = hit_parlo.best <= 2 * hit_cat.best && hit_parlo.best < hit_gt.best;
        std::printf("  target at 14 entries, hit <= 2 x catgets and < dgettext: %s\n",
                    met ? "met" : "MISSED");
    }
    parlo_free(cat);
    catclose(catd);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlo_bench PATH/TO/parlo-mkcat\n");
        return 2;
    }
    if (!std::setlocale(LC_ALL, "C.UTF-8")) {
        std::fprintf(stderr, "parlo_bench: the C.UTF-8 locale is missing; gettext would not "
                             "translate\n");
        return 1;
    }
    char tmpl[] = "/tmp/parlo-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    std::string dir = tmpl;
    std::printf("parlo: open (parlo_open reads and copies every entry; catopen and gettext map "
                "their file) and lookup, beside glibc catgets and gettext dgettext\n");
    bool ok = bench_size(dir, argv[1], browser_entries())
              && bench_size(dir, argv[1], generated_entries(1000))
              && bench_size(dir, argv[1], generated_entries(100000));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
