// bench/encoding_bench.cpp: Nubo_Decode and Nubo_Sniff_Encoding on each page of the corpus,
// each beside a floor measured in the same run on the same bytes:
// - UTF-8 decoding (check and copy) beside malloc and memcpy of the page;
// - windows-1252 decoding beside glibc's iconv from ISO-8859-1 to UTF-8, in one call;
// - Shift_JIS decoding (the page's UTF-8 read as Shift_JIS: mostly ASCII, with pairs and
//   errors where its other characters stand) beside glibc's iconv from CP932, going on past
//   each byte that it rejects;
// - sniffing a page whose <meta charset> is taken out of the first 1024 bytes (so the whole
//   page is tokenized in search of a later one, then checked as UTF-8) beside one pass of
//   Nubo_Tag_Parse, the walk that follows sniffing anyway.
// Usage: encoding_bench CORPUS_DIR. The figures are MB/s (10^6 bytes a second), best runs.
#include "nubo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <string>
#include <vector>

#include "corpus.h"

namespace {

// Per pair and page: rounds until half a second in all, and at least five.
constexpr Rounds kRounds = {0.5, 5, 1};

size_t sink;                            // keeps every result alive

bool decode_as(const std::string& page, const char* encoding)
{
    size_t length = 0;
    char* out = Nubo_Decode(page.data(), page.size(), encoding, &length);
    sink += length + (out ? static_cast<unsigned char>(out[length / 2]) : 0);
    std::free(out);
    return out != nullptr;
}

bool nubo_utf8(const std::string& page) { return decode_as(page, "UTF-8"); }
bool nubo_1252(const std::string& page) { return decode_as(page, "windows-1252"); }
bool nubo_sjis(const std::string& page) { return decode_as(page, "Shift_JIS"); }

bool floor_copy(const std::string& page)
{
    char* out = static_cast<char*>(std::malloc(page.size() + 1));
    if (!out)
        return false;
    std::memcpy(out, page.data(), page.size());
    out[page.size()] = '\0';
    sink += static_cast<unsigned char>(out[page.size() / 2]);
    std::free(out);
    return true;
}

bool floor_iconv(const std::string& page)
{
    iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    size_t room = page.size() * 2 + 1, left = page.size();
    char* out = static_cast<char*>(std::malloc(room));
    char* src = const_cast<char*>(page.data());
    char* dst = out;
    bool ok = out && iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    sink += static_cast<size_t>(dst - out);
    std::free(out);
    return ok;
}

// Each rejected byte becomes U+FFFD, as a decoder must go on; the output is sized for that.
bool floor_iconv_sjis(const std::string& page)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    size_t room = page.size() * 3 + 16, left = page.size();
    char* out = static_cast<char*>(std::malloc(room));
    char* src = const_cast<char*>(page.data());
    char* dst = out;
    bool ok = out != nullptr;
    while (ok && iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        ok = (errno == EILSEQ || errno == EINVAL) && room >= 3;
        if (ok) {
            std::memcpy(dst, "\xEF\xBF\xBD", 3);
            dst += 3;
            room -= 3;
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    sink += static_cast<size_t>(dst - out);
    std::free(out);
    return ok;
}

bool nubo_sniff(const std::string& page)
{
    const char* name = Nubo_Sniff_Encoding(page.data(), page.size(), nullptr, 1);
    sink += name[0];
    return true;
}

void count_tag(const char* name, const char*) { sink += name[0]; }
void count_text(const char* text) { sink += text[0]; }

bool floor_walk(const std::string& page)
{
    return Nubo_Tag_Parse(page.data(), page.size(), count_tag, count_text) == 0;
}

// Both in turn, round after round; the best run of each. 0 when either fails.
double ratio(const std::string& page, PageRun ours, PageRun floor, double* ours_rate,
             double* floor_rate)
{
    const PageRun runs[2] = {ours, floor};
    double best[2];
    if (best_runs(page, runs, 2, kRounds, best) >= 0)
        return 0;
    *ours_rate = page.size() / best[0] / 1e6;
    *floor_rate = page.size() / best[1] / 1e6;
    return best[1] / best[0];
}

// The page with "charset" spelled otherwise in its first 1024 bytes: no declaration there.
std::string undeclared(std::string page)
{
    for (size_t at; (at = page.find("charset")) != std::string::npos && at < 1024;)
        page[at] = 'x';
    return page;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> pages;
    if (!corpus_pages(argc, argv, "encoding_bench", &pages))
        return 2;
    std::printf("%-26s %9s %9s %8s %6s %9s %8s %6s %9s %8s %6s %9s %8s %6s\n", "page", "bytes",
                "UTF-8", "memcpy", "ratio", "1252", "iconv", "ratio", "SJIS", "iconv", "ratio",
                "sniff", "walk", "ratio");
    for (const auto& path : pages) {
        std::string page;
        if (!read_page("encoding_bench", path, &page))
            return 2;
        std::string bare = undeclared(page);
        double a[2], b[2], j[2], c[2];
        double ra = ratio(page, nubo_utf8, floor_copy, &a[0], &a[1]);
        double rb = ratio(page, nubo_1252, floor_iconv, &b[0], &b[1]);
        double rj = ratio(page, nubo_sjis, floor_iconv_sjis, &j[0], &j[1]);
        double rc = ratio(bare, nubo_sniff, floor_walk, &c[0], &c[1]);
        if (!ra || !rb || !rj || !rc) {
            std::fprintf(stderr, "encoding_bench: a run failed on %s\n", path.c_str());
            return 2;
        }
        std::printf("%-26s %9zu %9.0f %8.0f %5.2fx %9.0f %8.0f %5.2fx %9.0f %8.0f %5.2fx %9.0f "
                    "%8.0f %5.2fx\n", path.filename().c_str(), page.size(), a[0], a[1], ra, b[0],
                    b[1], rb, j[0], j[1], rj, c[0], c[1], rc);
    }
    std::fprintf(stderr, "(%zu)\n", sink);
    return 0;
}
