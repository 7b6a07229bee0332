// tests/parlo/parlo_test.cpp: the catalog format as the reader takes it, the NLSPATH search,
// lookups, and the failures of parlo_open (malformed files, allocation failures).
#include "parlo.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "counting_alloc.h"
#include "test_files.h"

namespace {

using parlo_test::catalog;
using parlo_test::Entries;
using parlo_test::open_descriptors;
using parlo_test::ScopedNlspath;
using parlo_test::TempDir;
using parlo_test::u64;
using parlo_test::write_file;

using CatalogPtr = std::unique_ptr<i18n, void (*)(i18n*)>;

CatalogPtr open_catalog(const char* name)
{
    return CatalogPtr(parlo_open(name), parlo_free);
}

// The entries of an open catalog, in slot order, up to the NULL slot of `index`.
Entries entries_of(const i18n* cat)
{
    Entries out;
    size_t i = 0;
    for (; cat->index[i]; ++i)
        out.emplace_back(cat->index[i], cat->handles[i] ? cat->handles[i] : "(NULL)");
    EXPECT_EQ(cat->handles[i], nullptr) << "handles must end where index ends, slot " << i;
    return out;
}

const std::string kHeader("\x7F" "18C" "\x01\x00\x00", 7);

class ParloTest : public ::testing::Test {
protected:
    TempDir dir_;
    ScopedNlspath nlspath_{"%N"};
};

TEST_F(ParloTest, ReadsWellFormedFiles)
{
    const std::string worked = parlo_test::worked_example();
    const struct { const char* what; std::string bytes; Entries want; } cases[] = {
        {"worked example", worked, {{"File", "Datei"}, {"Open", "\xc3\x96" "ffnen"}}},
        {"empty catalog", kHeader + u64(0), {}},
        {"empty key and value", kHeader + std::string(16, '\0') + u64(1), {{"", ""}}},
        {"bytes before the trailer are skipped",
         kHeader + u64(1) + "k" + u64(1) + "v" + "junk" + u64(1), {{"k", "v"}}},
        {"a count below the records present",
         catalog({{"a", "1"}, {"b", "2"}}).substr(0, 7 + 2 * 18) + u64(1), {{"a", "1"}}},
        {"a NUL ends a string in memory",
         kHeader + u64(4) + std::string("ab\0c", 4) + u64(3) + std::string("x\0y", 3) + u64(1),
         {{"ab", "x"}}},
        {"duplicates are kept in file order", catalog({{"k", "1"}, {"k", "2"}}),
         {{"k", "1"}, {"k", "2"}}},
    };
    for (const auto& c : cases) {
        write_file("t.18c", c.bytes);
        CatalogPtr cat = open_catalog("t");
        ASSERT_NE(cat, nullptr) << c.what;
        EXPECT_NE(cat->fp, nullptr) << c.what;
        EXPECT_EQ(entries_of(cat.get()), c.want) << c.what;
    }
}

// Files that do not fit their own sizes, and the two checks of the format, are all refused:
// no handle, and no descriptor left open (the sanitizer build checks for leaks).
TEST_F(ParloTest, RefusesMalformedFiles)
{
    const std::string record = u64(1) + "k" + u64(1) + "v";       // 18 bytes
    const struct { const char* what; std::string bytes; } cases[] = {
        {"empty file", ""},
        {"part of a signature", "\x7F" "18"},
        {"lower-case signature", std::string("\x7F" "18c" "\x01\x00\x00", 7) + u64(0)},
        {"version 01 00 01", std::string("\x7F" "18C" "\x01\x00\x01", 7) + u64(0)},
        {"version 02 00 00", std::string("\x7F" "18C" "\x02\x00\x00", 7) + u64(0)},
        {"shorter than 15 bytes", kHeader + std::string(7, '\0')},
        {"count 1 and no record", kHeader + u64(1)},
        {"count 2 and one record", kHeader + record + u64(2)},
        {"count 2^64 - 1", kHeader + u64(~0ULL)},
        {"count 2^61 in a small file", kHeader + std::string(64, '\0') + u64(1ULL << 61)},
        {"key length past the end", kHeader + u64(100) + "k" + u64(1)},
        {"key length 2^64 - 1", kHeader + u64(~0ULL) + std::string(8, 'x') + u64(1)},
        {"value length 2^63", kHeader + u64(1) + "k" + u64(1ULL << 63) + u64(1)},
        {"value reaching into the trailer", kHeader + u64(1) + "k" + u64(2) + "v" + u64(1)},
        {"second record cut short", kHeader + record + u64(1) + "k" + u64(5) + "vv" + u64(2)},
    };
    for (const auto& c : cases) {
        write_file("t.18c", c.bytes);
        int fds = open_descriptors();
        EXPECT_EQ(parlo_open("t"), nullptr) << c.what;
        EXPECT_EQ(open_descriptors(), fds) << c.what;
    }
}

TEST_F(ParloTest, RefusesAFolderThatOpens)
{
    ScopedNlspath nlspath(".");     // fopen opens a folder; reading it fails
    int fds = open_descriptors();
    EXPECT_EQ(parlo_open("t"), nullptr);
    EXPECT_EQ(open_descriptors(), fds);
}

// Each row creates `files`, each a catalog whose "who" names its own path, and says which of
// them the search finds (nullptr: none).
TEST_F(ParloTest, SearchesNlspathElementsInOrder)
{
    // A path of PATH_MAX bytes is too long to open; one byte less opens. A huge name repeated
    // by %N is given up at once, however often it is repeated.
    const std::string longest = "." + std::string(PATH_MAX - 1 - 6, '/') + "%N";
    const std::string huge_name(1 << 20, 'n');
    std::string huge_element;
    for (int i = 0; i < 1000; ++i)
        huge_element += "%N";
    const struct {
        std::string nlspath;
        std::string name;
        std::vector<std::string> files;
        const char* want;
    } cases[] = {
        {"./catalog/%L/%N", "pelaro", {"catalog/C/pelaro.18c"}, "catalog/C/pelaro.18c"},
        {"fixed", "x", {"fixed", "fixed.18c"}, "fixed"},
        {"%N%N", "x", {"x.18c", "x.18cx.18c"}, "x.18cx.18c"},
        {"100%%/%N", "x", {"100%/x.18c"}, "100%/x.18c"},
        {"%n%N", "x", {"nx.18c"}, "nx.18c"},
        {"%Q%l%/%N", "x", {"Ql/x.18c"}, "Ql/x.18c"},
        {"%N%", "x", {"x.18c", "x.18c%"}, "x.18c"},
        {"%L", "x", {"C"}, "C"},
        {"a;;b", "x", {"a", "b"}, "a"},
        {"a;;b", "x", {"b"}, "b"},
        {"missing;%N;", "x", {"x.18c"}, "x.18c"},
        {"x%;%N", "x", {"x;x.18c", "x.18c"}, "x.18c"},
        {"%N", "%L", {"C.18c", "%L.18c"}, "%L.18c"},
        {"%N", "a;b", {"a;b.18c", "a"}, "a;b.18c"},
        {"a;;b", "x", {}, nullptr},
        {"", "x", {"x.18c"}, nullptr},
        {";", "x", {"x.18c"}, nullptr},
        {longest + ";fixed", "x", {"x.18c", "fixed"}, "x.18c"},
        {"/" + longest + ";fixed", "x", {"x.18c", "fixed"}, "fixed"},
        {huge_element + ";%N%%" + huge_element + ";fixed", huge_name, {"fixed"}, "fixed"},
    };
    int row = 0;
    for (const auto& c : cases) {
        TempDir dir;
        ScopedNlspath nlspath(c.nlspath.c_str());
        for (const std::string& f : c.files)
            write_file(f, catalog({{"who", f}}));
        CatalogPtr cat = open_catalog(c.name.c_str());
        const char* got = parlo_get(cat.get(), "who", nullptr);
        EXPECT_STREQ(got, c.want) << "row " << row << ": NLSPATH=\"" << c.nlspath.substr(0, 80)
                                  << "\" name=\"" << c.name.substr(0, 80) << "\"";
        ++row;
    }
}

TEST_F(ParloTest, LocaleIsReadWhenTheCatalogIsOpened)
{
    ScopedNlspath nlspath("%L/%N");
    write_file("C/x.18c", catalog({{"who", "C"}}));
    write_file("C.UTF-8/x.18c", catalog({{"who", "C.UTF-8"}}));
    EXPECT_STREQ(parlo_get(open_catalog("x").get(), "who", nullptr), "C");
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    CatalogPtr cat = open_catalog("x");
    std::setlocale(LC_ALL, "C");
    EXPECT_STREQ(parlo_get(cat.get(), "who", nullptr), "C.UTF-8");
}

TEST_F(ParloTest, RejectedFileEndsTheSearch)
{
    ScopedNlspath nlspath("bad;good");
    write_file("bad", "\x7F" "18c" + std::string(11, '\0'));
    write_file("good", catalog({{"k", "v"}}));
    int fds = open_descriptors();
    EXPECT_EQ(parlo_open("x"), nullptr);
    EXPECT_EQ(open_descriptors(), fds);
}

// A FIFO, a device or a folder where the catalog should be ends the search with NULL, as a
// file with the wrong contents does, and leaves no descriptor open. Each open runs in a child,
// so that an open that waits on a FIFO without a writer fails the row instead of the run.
TEST_F(ParloTest, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(mkfifo("fifo.18c", 0600), 0);
    ASSERT_EQ(mkdir("folder.18c", 0700), 0);
    write_file("good/x.18c", catalog({{"k", "v"}}));
    const char* cases[] = {"fifo.18c;good/%N", "/dev/null;good/%N", "/dev/zero;good/%N",
                           "folder.18c;good/%N"};
    for (const char* nlspath : cases) {
        ScopedNlspath scoped(nlspath);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int fds = open_descriptors();
            i18n* cat = parlo_open("x");
            _exit(cat == nullptr && open_descriptors() == fds ? 0 : 1);
        }
        int status = -1;
        pid_t ended = 0;
        for (int tick = 0; tick < 1000 && ended == 0; ++tick) {  // at most 10 s
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) {
                const timespec pause{0, 10 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "NLSPATH=\"" << nlspath << "\": parlo_open did not return";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "NLSPATH=\"" << nlspath << "\": a catalog was opened, or a descriptor left open";
    }
    ScopedNlspath good("good/%N");
    EXPECT_STREQ(parlo_get(open_catalog("x").get(), "k", nullptr), "v");
}

TEST_F(ParloTest, OpenNeedsNlspathAndAName)
{
    write_file("x.18c", catalog({{"k", "v"}}));
    EXPECT_EQ(parlo_open(nullptr), nullptr);
    ScopedNlspath unset(nullptr);
    EXPECT_EQ(parlo_open("x"), nullptr);
}

TEST_F(ParloTest, LeavesTheEnvironmentAlone)
{
    ScopedNlspath nlspath("a%N;;%L/%%;x.18c");
    write_file("x.18c", catalog({{"k", "v"}}));
    const char* before = std::getenv("NLSPATH");
    CatalogPtr cat = open_catalog("x");
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(std::getenv("NLSPATH"), before);
    EXPECT_STREQ(std::getenv("NLSPATH"), "a%N;;%L/%%;x.18c");
}

TEST_F(ParloTest, KeepsItsFileOpenUntilFreed)
{
    write_file("x.18c", catalog({{"k", "v"}}));
    int fds = open_descriptors();
    i18n* cat = parlo_open("x");
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(open_descriptors(), fds + 1);
    parlo_free(cat);
    EXPECT_EQ(open_descriptors(), fds);
    parlo_free(nullptr);
}

TEST_F(ParloTest, LooksUpTheFirstExactMatch)
{
    write_file("x.18c", catalog({{"File", "Datei"}, {"Open", "\xc3\x96" "ffnen"},
                                 {"Empty", ""}, {"Dup", "first"}, {"Dup", "second"},
                                 {"file", "lower"}, {"", "empty key"}, {"Opener", "longer"},
                                 {"about_html_start", "S"}, {"about_html_end", "E"},
                                 {"Copyrigh", "8"}, {"Copyright", "9"},
                                 {"about_html_start", "S2"}, {"k1", "1"}, {"k2", "2"},
                                 {"k3", "3"}, {"k4", "4"}, {"k5", "5"}}));
    CatalogPtr cat = open_catalog("x");
    ASSERT_NE(cat, nullptr);
    const char* fallback = "fallback";
    const struct { const char* key; const char* want; int slot; } cases[] = {
        {"File", "Datei", 0},     {"Open", "\xc3\x96" "ffnen", 1},  {"Empty", "", 2},
        {"Dup", "first", 3},      {"file", "lower", 5},             {"", "empty key", 6},
        {"Opener", "longer", 7},  {"Ope", fallback, -1},            {"Filf", fallback, -1},
        {"File ", fallback, -1},  {"FILE", fallback, -1},           {"Missing", fallback, -1},
        {"about_html_start", "S", 8},       {"about_html_end", "E", 9},
        {"about_html", fallback, -1},       {"about_html_startx", fallback, -1},
        {"Copyrigh", "8", 10},    {"Copyright", "9", 11},           {"Copyrighs", fallback, -1},
        {"k5", "5", 17},          {"k6", fallback, -1},
    };
    for (const auto& c : cases) {
        const char* got = parlo_get(cat.get(), c.key, fallback);
        EXPECT_STREQ(got, c.want) << "key \"" << c.key << "\"";
        // The stored value itself, or the fallback pointer itself: never a copy.
        EXPECT_EQ(got, c.slot < 0 ? fallback : cat->handles[c.slot]) << "key \"" << c.key << "\"";
    }
    EXPECT_EQ(parlo_get(cat.get(), "Missing", nullptr), nullptr);
    EXPECT_EQ(parlo_get(cat.get(), nullptr, fallback), fallback);
    EXPECT_EQ(parlo_get(nullptr, "File", fallback), fallback);
}

// Many keys of many lengths, some repeated, against a plain first-match search.
TEST_F(ParloTest, FindsEveryKeyOfALargeCatalog)
{
    Entries entries;
    unsigned state = 1;
    for (int i = 0; i < 1500; ++i) {
        state = state * 1103515245u + 12345u;
        std::string key(1 + (state >> 16) % 20, 'a' + i % 3);
        key += std::to_string(i % 1000);            // the last 500 repeat earlier keys
        entries.emplace_back(key, "v" + std::to_string(i));
    }
    write_file("x.18c", catalog(entries));
    CatalogPtr cat = open_catalog("x");
    ASSERT_NE(cat, nullptr);
    const char* fallback = "fallback";
    int wrong = 0;
    for (const auto& e : entries) {
        for (const std::string& key : {e.first, e.first + "?", e.first.substr(1)}) {
            const char* want = fallback;
            for (size_t j = 0; j < entries.size() && want == fallback; ++j) {
                if (entries[j].first == key)
                    want = cat->handles[j];
            }
            if (parlo_get(cat.get(), key.c_str(), fallback) != want && ++wrong <= 5)
                ADD_FAILURE() << "key \"" << key << "\"";
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ParloTest, EmptyCatalogGivesFallbacks)
{
    write_file("x.18c", kHeader + u64(0));
    CatalogPtr cat = open_catalog("x");
    ASSERT_NE(cat, nullptr);
    const char* fallback = "Jump";
    EXPECT_EQ(parlo_get(cat.get(), "Jump", fallback), fallback);
    EXPECT_EQ(parlo_get(cat.get(), "", fallback), fallback);
}

// Writes `head`, zeros up to `size` bytes less `tail`, then `tail`. The zeros take no disk where
// the file system allows holes.
void write_sparse(const std::string& path, const std::string& head, std::uint64_t size,
                  const std::string& tail)
{
    write_file(path, head);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
              static_cast<ssize_t>(tail.size()));
    close(fd);
}

// A catalog costs about what its file holds: neither while it opens nor while it is open does
// it take more than twice the file's size. A file of 16-byte records of zeros is the dearest
// kind per byte; a long value, or bytes that no record reads, cost little once it is open.
TEST_F(ParloTest, HoldsACatalogInAboutItsFilesSize)
{
    constexpr std::uint64_t kSize = 64 << 20;
    constexpr std::uint64_t kZeroRecords = (kSize - 15) / 16;
    constexpr std::size_t kLong = 16 << 20;
    constexpr std::size_t kSlack = 1 << 20;         // buffers and the handle, whatever the file
    const struct {
        const char* what;
        std::string head;
        std::uint64_t size;
        std::string tail;
        std::size_t entries;
        const char* key;
        std::string want;
    } cases[] = {
        {"records of zeros", kHeader, kSize, u64(kZeroRecords), kZeroRecords, "", ""},
        {"one long value", kHeader + u64(1) + "k" + u64(kLong) + std::string(kLong, 'x'),
         15 + 17 + kLong, u64(1), 1, "k", std::string(kLong, 'x')},
        {"a value cut short by a NUL", kHeader + u64(1) + "k" + u64(kSize - 15 - 17) + "v",
         kSize, u64(1), 1, "k", "v"},
        {"bytes after the last record", kHeader + u64(1) + "k" + u64(1) + "v", kSize, u64(1), 1,
         "k", "v"},
    };
    for (const auto& c : cases) {
        write_sparse("x.18c", c.head, c.size, c.tail);
        long heap = parlo_test::heap_in_use();
        parlo_test::fail_allocation(0);
        CatalogPtr cat = open_catalog("x");
        ASSERT_NE(cat, nullptr) << c.what;
        EXPECT_LE(parlo_test::heap_charged(), 2 * c.size + kSlack) << c.what;
        if (heap > 0) {
            EXPECT_LE(parlo_test::heap_in_use() - heap, long(2 * c.size + kSlack)) << c.what;
        }
        std::size_t n = 0;
        while (cat->index[n])
            ++n;
        EXPECT_EQ(n, c.entries) << c.what;
        const char* got = parlo_get(cat.get(), c.key, nullptr);
        EXPECT_TRUE(got && got == c.want) << c.what;
    }
}

// Fails the 1st, 2nd, ... allocation of one parlo_open in turn, over a search that expands
// several elements and loads several records, until an open goes through.
TEST_F(ParloTest, SurvivesEveryAllocationFailure)
{
    ScopedNlspath nlspath("missing/%N;%%%L%x/%N;.%N");
    write_file("%Cx/x.18c", catalog({{"File", "Datei"}, {"", ""}, {"Open", "\xc3\x96" "ffnen"}}));
    int fds = open_descriptors();
    int failures = 0;
    for (int nth = 1; nth < 1000; ++nth) {
        long heap = parlo_test::heap_in_use();
        parlo_test::fail_allocation(nth);
        i18n* cat = parlo_open("x");
        int used = parlo_test::allocations();
        parlo_test::fail_allocation(0);
        if (cat) {
            EXPECT_EQ(used, nth - 1) << "an open went through although allocation " << nth - 1
                                     << " failed";
            EXPECT_STREQ(parlo_get(cat, "Open", nullptr), "\xc3\x96" "ffnen");
            parlo_free(cat);
            break;
        }
        ++failures;
        EXPECT_EQ(open_descriptors(), fds) << "allocation " << nth;
        EXPECT_EQ(parlo_test::heap_in_use(), heap) << "allocation " << nth;
    }
    EXPECT_GE(failures, 9);         // the handle, two paths, four arrays, the strings, a buffer
    EXPECT_EQ(open_descriptors(), fds);
}

}  // namespace
