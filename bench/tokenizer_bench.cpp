// bench/tokenizer_bench.cpp: Nubo_Tag_Parse's throughput on each page of the corpus, beside
// libxml2's HTML parser in SAX mode (callbacks, no tree) and gumbo, on the same bytes.
// Usage: tokenizer_bench CORPUS_DIR. Prints "met" or "MISSED" per page against 10x libxml2 and
// 40x gumbo; exits non-zero only when it cannot measure (no pages, a page unreadable, a parser
// failing), not when a target is missed.
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "nubo.h"

namespace {

// Per page: rounds until two seconds in all, and at least five. Within a round each parser runs
// three times back to back, so that its best run finds its own code and data in the caches
// rather than the other parsers' (a small page takes microseconds).
constexpr Rounds kRounds = {2.0, 5, 3};
constexpr double kLibxml2Target = 10;
constexpr double kGumboTarget = 40;

// Counters the callbacks feed, so that no parser's work can be optimised away.
size_t tags, text_runs;

void count_tag(const char* name, const char*)
{
    tags += name[0] != 0;
}

void count_text(const char* text)
{
    text_runs += text[0] != 0;
}

void sax_start(void*, const xmlChar* name, const xmlChar**)
{
    tags += name[0] != 0;
}

void sax_end(void*, const xmlChar* name)
{
    tags += name[0] != 0;
}

void sax_characters(void*, const xmlChar*, int len)
{
    text_runs += len > 0;
}

// Each run says whether the parser worked: it returned success and reported elements (every
// corpus page has some).
bool run_nubo(const std::string& page)
{
    size_t before = tags;
    return Nubo_Tag_Parse(page.data(), page.size(), count_tag, count_text) == 0 && tags > before;
}

bool run_libxml2(const std::string& page)
{
    htmlSAXHandler sax = {};
    sax.startElement = sax_start;
    sax.endElement = sax_end;
    sax.characters = sax_characters;
    sax.ignorableWhitespace = sax_characters;
    sax.cdataBlock = sax_characters;
    htmlParserCtxtPtr ctxt =
        htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (!ctxt)
        return false;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    size_t before = tags;
    htmlParseChunk(ctxt, page.data(), static_cast<int>(page.size()), 1);   // errors recovered
    htmlFreeParserCtxt(ctxt);
    return tags > before;
}

bool run_gumbo(const std::string& page)
{
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    if (!out)
        return false;
    bool ok = out->root != nullptr;
    tags += ok;
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    return ok;
}

struct Rates {
    double nubo, libxml2, gumbo;    // MB/s (10^6 bytes per second), each its best run
};

// The three parsers in turn, the best run of each; false, with the parser's name in *failed,
// when a parser fails on the page.
bool measure(const std::string& page, Rates* rates, const char** failed)
{
    static const PageRun kRuns[3] = {run_nubo, run_libxml2, run_gumbo};
    static const char* const kNames[3] = {"nubo", "libxml2", "gumbo"};
    double best[3];
    int failing = best_runs(page, kRuns, 3, kRounds, best);
    if (failing >= 0) {
        *failed = kNames[failing];
        return false;
    }
    *rates = {page.size() / best[0] / 1e6, page.size() / best[1] / 1e6,
              page.size() / best[2] / 1e6};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> pages;
    if (!corpus_pages(argc, argv, "tokenizer_bench", &pages))
        return 2;
    xmlInitParser();

    std::printf("%-28s %9s %10s %10s %10s %9s %9s\n", "page", "bytes", "nubo MB/s",
                "libxml2", "gumbo", "x libxml2", "x gumbo");
    int missed = 0;
    double worst_libxml2 = 1e30, worst_gumbo = 1e30;
    for (const auto& path : pages) {
        std::string page;
        if (!read_page("tokenizer_bench", path, &page))
            return 2;
        Rates r;
        const char* failed = nullptr;
        if (!measure(page, &r, &failed)) {
            std::fprintf(stderr, "tokenizer_bench: %s failed on %s\n", failed, path.c_str());
            return 2;
        }
        double nubo = r.nubo, libxml2 = r.libxml2, gumbo = r.gumbo;
        double r_libxml2 = nubo / libxml2, r_gumbo = nubo / gumbo;
        bool ok = r_libxml2 >= kLibxml2Target && r_gumbo >= kGumboTarget;
        missed += !ok;
        worst_libxml2 = std::min(worst_libxml2, r_libxml2);
        worst_gumbo = std::min(worst_gumbo, r_gumbo);
        std::printf("%-28s %9zu %10.1f %10.1f %10.1f %8.1fx %8.1fx  %s\n",
                    path.filename().c_str(), page.size(), nubo, libxml2, gumbo, r_libxml2,
                    r_gumbo, ok ? "met" : "MISSED");
    }
    std::printf("worst ratios: %.1fx libxml2 (target %.0fx), %.1fx gumbo (target %.0fx); "
                "%d of %zu pages below target\n",
                worst_libxml2, kLibxml2Target, worst_gumbo, kGumboTarget, missed, pages.size());
    std::fprintf(stderr, "(%zu tags, %zu runs counted)\n", tags, text_runs);
    xmlCleanupParser();
    return 0;                       // a missed target is a figure, not a failure
}
