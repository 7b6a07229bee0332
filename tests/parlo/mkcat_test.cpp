// tests/parlo/mkcat_test.cpp: parlo-mkcat as its users run it: what a PO file compiles to, the
// errors with their FILE:LINE, --dump and the round trip, and the exports of libparlo.so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pelaro_version.h"
#include "test_files.h"

namespace {

using parlo_test::catalog;
using parlo_test::Entries;
using parlo_test::read_file;
using parlo_test::TempDir;
using parlo_test::write_file;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool with `args` (already quoted for the shell) in the working folder.
ToolRun mkcat(const std::string& args)
{
    std::string cmd = std::string("'") + PARLO_MKCAT + "' " + args + " >run.out 2>run.err";
    int rc = std::system(cmd.c_str());
    ToolRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file("run.out"), read_file("run.err")};
    std::remove("run.out");
    std::remove("run.err");
    return r;
}

// Nothing but the input (and what the test put there) in the working folder.
std::set<std::string> folder_names()
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.insert(e.path().filename().string());
    return names;
}

// What every dump begins with.
const std::string kDumpHeader =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

class MkcatTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(MkcatTest, CompilesTheWorkedExample)
{
    write_file("de.po", "# German\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; "
                        "charset=UTF-8\\n\"\n\nmsgid \"File\"\nmsgstr \"Datei\"\n\n"
                        "msgid \"Open\"\nmsgstr \"\xc3\x96" "ffnen\"\n");
    ToolRun r = mkcat("de.po de.18c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("de.18c"), parlo_test::worked_example());
    EXPECT_EQ(catalog({{"File", "Datei"}, {"Open", "\xc3\x96" "ffnen"}}),
              parlo_test::worked_example());
}

TEST_F(MkcatTest, ReadsPoAsGettextDefinesIt)
{
    const struct { const char* what; std::string po; Entries want; } cases[] = {
        {"comments, blank lines and indentation",
         "#  translator\n#. extracted\n#: ref.c:1\n\n   msgid \"a\"\n\tmsgstr \"b\"  \n",
         {{"a", "b"}}},
        {"strings continued on later lines",
         "msgid \"\"\n\"Lo\"\n\"ng\"\nmsgstr \"\"\n\"x\\n\"\n\"y\"\n", {{"Long", "x\ny"}}},
        {"C escapes",
         "msgid \"e\"\nmsgstr \"\\n\\t\\r\\a\\b\\f\\v\\\\\\\"\\'\\?\\101\\x42\\7\\303\\226\"\n",
         {{"e", "\n\t\r\a\b\f\v\\\"'?AB\a\xc3\x96"}}},
        {"header, fuzzy and untranslated entries are left out",
         "msgid \"\"\nmsgstr \"Language: de\\n\"\n\n#, c-format, fuzzy\nmsgid \"f\"\n"
         "msgstr \"F\"\n\nmsgid \"kept\"\nmsgstr \"K\"\n\nmsgid \"empty\"\nmsgstr \"\"\n",
         {{"kept", "K"}}},
        {"a flag that only looks like fuzzy", "#, fuzzy-ish\nmsgid \"a\"\nmsgstr \"b\"\n",
         {{"a", "b"}}},
        {"obsolete entries are comments", "#~ msgid \"old\"\n#~ msgstr \"alt\"\n", {}},
        {"CRLF line ends and a byte order mark",
         "\xEF\xBB\xBFmsgid \"a\"\r\nmsgstr \"b\"\r\n", {{"a", "b"}}},
        {"file order is kept, case matters",
         "msgid \"b\"\nmsgstr \"1\"\nmsgid \"B\"\nmsgstr \"2\"\nmsgid \"a\"\nmsgstr \"3\"",
         {{"b", "1"}, {"B", "2"}, {"a", "3"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        write_file("in.po", c.po);
        ToolRun r = mkcat("in.po out.18c");
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(read_file("out.18c"), catalog(c.want)) << c.what;
    }
}

// A header entry whose Content-Type declares `charset`.
std::string po_header(const std::string& charset)
{
    return "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n";
}

// PO text that declares `charset` and holds `entries` as they are, escapes included.
std::string po_file(const std::string& charset, const Entries& entries)
{
    std::string po = po_header(charset);
    for (const auto& e : entries)
        po += "msgid \"" + e.first + "\"\nmsgstr \"" + e.second + "\"\n\n";
    return po;
}

// Each row's PO file and its twin in UTF-8 compile to the same catalog, which holds `want`.
TEST_F(MkcatTest, ConvertsTheDeclaredCharsetToUtf8)
{
    const struct { const char* charset; Entries file; Entries want; } cases[] = {
        {"ISO-8859-1", {{"Gr\xfc\xdf" "e", "\xd6" "ffnen"}, {"esc", "\\326\\xe4"}},
         {{"Gr\xc3\xbc\xc3\x9f" "e", "\xc3\x96" "ffnen"}, {"esc", "\xc3\x96\xc3\xa4"}}},
        {"windows-1252", {{"Open", "\x84\xd6" "ffnen\x93 \x80" "5 \x85"}},
         {{"Open", "\xe2\x80\x9e\xc3\x96" "ffnen\xe2\x80\x9c \xe2\x82\xac" "5 \xe2\x80\xa6"}}},
        {"KOI8-R", {{"File", "\xe6\xc1\xca\xcc"}, {"Open", "\xef\xd4\xcb\xd2\xd9\xd4\xd8"}},
         {{"File", "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb"},
          {"Open", "\xd0\x9e\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c"}}},
        {"latin1", {{"Quit", "Fin \xe0 l'\xe9t\xe9"}},
         {{"Quit", "Fin \xc3\xa0 l'\xc3\xa9t\xc3\xa9"}}},
        {"utf8", {{"Open", "\xc3\x96" "ffnen"}}, {{"Open", "\xc3\x96" "ffnen"}}},
        {"CHARSET", {{"Open", "\xc3\x96" "ffnen"}}, {{"Open", "\xc3\x96" "ffnen"}}},
        {"EUC-JP", {{"Japan", "\xc6\xfc\xcb\xdc"}}, {{"Japan", "\xe6\x97\xa5\xe6\x9c\xac"}}},
        // A double-byte code whose second byte is a letter, never a quote or a backslash.
        {"UHC", {{"gag", "\x81\x41"}}, {{"gag", "\xea\xb0\x82"}}},
        // A 7-bit control byte that VISCII gives a letter is converted like any other.
        {"VISCII", {{"A", "\\002"}}, {{"A", "\xe1\xba\xb2"}}},
    };
    for (const auto& c : cases) {
        write_file("in.po", po_file(c.charset, c.file));
        write_file("twin.po", po_file("UTF-8", c.want));
        ToolRun in = mkcat("in.po in.18c");
        ToolRun twin = mkcat("twin.po twin.18c");
        EXPECT_EQ(in.status, 0) << c.charset << ": " << in.err;
        EXPECT_EQ(twin.status, 0) << c.charset << ": " << twin.err;
        EXPECT_EQ(read_file("in.18c"), read_file("twin.18c")) << c.charset;
        EXPECT_EQ(read_file("in.18c"), catalog(c.want)) << c.charset;
    }
}

// Runs the tool with `args` on in.po, a FIFO that this process fills with `blank` line breaks
// and then `tail`, so that a file of billions of lines costs neither disk nor memory here.
// Where no sanitizer needs the address space, the tool may map no more than 256 MiB, which a
// tool that reads its input whole would pass long before the end.
ToolRun mkcat_streamed(std::uint64_t blank, const std::string& tail, const std::string& args)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 262144 && ";
#endif
    ToolRun r{-1, "", ""};
    if (mkfifo("in.po", 0600) != 0)
        return r;
    std::string cmd = limit + "exec '" + PARLO_MKCAT + "' " + args + " >run.out 2>run.err";
    pid_t tool = fork();
    if (tool == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The FIFO opens for writing once the tool has opened it for reading: at most 10 s.
    int status = -1;
    bool reaped = false;
    int fd = -1;
    for (int tick = 0; tick < 1000 && fd < 0 && !reaped; ++tick) {
        fd = open("in.po", O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            reaped = waitpid(tool, &status, WNOHANG) == tool;
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        void (*old)(int) = signal(SIGPIPE, SIG_IGN);    // a tool that stops early ends the feed
        const std::string block(1 << 20, '\n');
        bool open_end = true;
        for (std::uint64_t left = blank; left > 0 && open_end;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            ssize_t w = write(fd, block.data(), n);
            open_end = w > 0;
            left -= open_end ? static_cast<std::uint64_t>(w) : 0;
        }
        if (open_end && write(fd, tail.data(), tail.size()) < 0)
            open_end = false;
        close(fd);
        signal(SIGPIPE, old);
    } else if (!reaped) {
        kill(tool, SIGKILL);
    }
    if (!reaped)
        waitpid(tool, &status, 0);
    r = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("run.out"), read_file("run.err")};
    std::remove("run.out");
    std::remove("run.err");
    return r;
}

// A row with `blank` lines streams them through a FIFO ahead of its text.
TEST_F(MkcatTest, ReportsErrorsAndWritesNothing)
{
    const std::string latin1_header = po_header("ISO-8859-1");
    const struct { std::string po; const char* want; std::uint64_t blank = 0; } cases[] = {
        {"msgctxt \"menu\"\nmsgid \"a\"\nmsgstr \"b\"\n", "in.po:1: msgctxt is not supported\n"},
        {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n",
         "in.po:2: plural forms are not supported\n"},
        {"msgid \"a\"\nmsgstr[0] \"b\"\n", "in.po:2: plural forms are not supported\n"},
        {"msgid \"a\"\nmsgstr \"b\"\n\n#, fuzzy\nmsgid \"a\"\nmsgstr \"c\"\n",
         "in.po:5: duplicate msgid, first defined at line 1\n"},
        {"msgid \"\"\nmsgstr \"h\"\nmsgid \"\"\nmsgstr \"h\"\n",
         "in.po:3: duplicate msgid, first defined at line 1\n"},
        {"msgid \"a\nmsgstr \"b\"\n", "in.po:1: missing closing quote\n"},
        {"msgid \"a\\\"\nmsgstr \"b\"\n", "in.po:1: missing closing quote\n"},
        {"msgid \"a\\q\"\nmsgstr \"b\"\n", "in.po:1: invalid escape sequence '\\q'\n"},
        {"msgid \"a\"\nmsgstr \"b\\0\"\n", "in.po:2: a NUL byte cannot be stored in a catalog\n"},
        {"msgid \"a\"\nmsgstr \"b\\x00\"\n", "in.po:2: a NUL byte cannot be stored in a catalog\n"},
        {std::string("msgid \"a\"\nmsgstr \"b\0\"\n", 22),
         "in.po:2: a NUL byte cannot be stored in a catalog\n"},
        {"msgstr \"b\"\n", "in.po:1: msgstr without msgid\n"},
        {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", "in.po:3: msgstr without msgid\n"},
        {"msgid \"a\"\n\n", "in.po:1: msgid without msgstr\n"},
        {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n", "in.po:2: expected msgstr\n"},
        {"msgid \"a\"\n# note\nmsgstr \"c\"\n", "in.po:2: expected msgstr\n"},
        {"msgid \"a\"\nmsgtsr \"b\"\n", "in.po:2: unknown keyword 'msgtsr'\n"},
        {"\"a\"\n", "in.po:1: a string outside msgid and msgstr\n"},
        {"msgid \"a\" x\nmsgstr \"b\"\n", "in.po:1: unexpected text after the string\n"},
        {"msgid\nmsgstr \"b\"\n", "in.po:1: expected a string in double quotes\n"},
        // The line count goes past what 32 bits hold, and the file is read as it comes.
        {"msgstr \"b\"\n", "in.po:2147483649: msgstr without msgid\n", 1ULL << 31},
        // Charsets: Latin-1 bytes in a file that declares none, or the template's CHARSET; bytes
        // that the declared charset does not have; charsets that cannot be read.
        {"msgid \"Open\"\nmsgstr \"\xd6" "ffnen\"\n",
         "in.po:2: a byte sequence that is not valid UTF-8, and the header declares no other "
         "charset\n"},
        {po_header("CHARSET") + "msgid \"Open\"\nmsgstr \"\xd6" "ffnen\"\n",
         "in.po:5: a byte sequence that is not valid UTF-8, and the header's charset is the "
         "template's placeholder CHARSET\n"},
        {"msgid \"a\"\nmsgstr \"\"\n\"ok \"\n\"\xc3\x28\"\n",
         "in.po:4: a byte sequence that is not valid UTF-8, and the header declares no other "
         "charset\n"},
        {"msgid \"\xc0\xaf\"\nmsgstr \"x\"\n",
         "in.po:1: a byte sequence that is not valid UTF-8, and the header declares no other "
         "charset\n"},
        {po_header("UTF-8") + "msgid \"a\"\nmsgstr \"\xf4\x90\x80\x80\"\n",
         "in.po:5: a byte sequence that is not valid UTF-8\n"},
        {po_header("windows-1252") + "msgid \"a\"\nmsgstr \"\\201\"\n",
         "in.po:5: a byte sequence that is not valid windows-1252\n"},
        {po_header("EUC-JP") + "msgid \"a\"\nmsgstr \"\xa4\"\n",
         "in.po:5: a byte sequence that is not valid EUC-JP\n"},
        {"msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n"
         "\"Content-Type: text/plain; charset=LATIN-99\\n\"\n",
         "in.po:4: unknown charset 'LATIN-99'\n"},
        {po_header("ISO-8859-1//IGNORE"), "in.po:2: unknown charset 'ISO-8859-1//IGNORE'\n"},
        {po_header("SHIFT_JIS") + "msgid \"a\"\nmsgstr \"b\"\n",
         "in.po:2: charset 'SHIFT_JIS' is not supported: PO syntax needs every ASCII byte to be "
         "that ASCII character, which it does not keep; convert the file to UTF-8\n"},
        {"msgid \"a\"\nmsgstr \"b\"\n\n" + latin1_header,
         "in.po:5: the header entry declares charset 'ISO-8859-1' but is not the first entry; "
         "the entries before it were read as UTF-8\n"},
    };
    for (const auto& c : cases) {
        ToolRun r;
        if (c.blank) {
            r = mkcat_streamed(c.blank, c.po, "in.po out.18c");
        } else {
            write_file("in.po", c.po);
            r = mkcat("in.po out.18c");
        }
        EXPECT_EQ(r.status, 2) << c.po;
        EXPECT_EQ(r.err, c.want) << c.po;
        EXPECT_EQ(folder_names(), std::set<std::string>{"in.po"}) << c.po;
        std::remove("in.po");
    }
}

// The labels that `iconv -l` lists (each alias once, "//" taken off) that contain `part`,
// whatever its case.
std::vector<std::string> iconv_labels(const std::string& part)
{
    std::vector<std::string> labels;
    FILE* list = popen("iconv -l 2>/dev/null", "r");
    if (!list)
        return labels;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, list)) > 0;)
        text.append(buf, n);
    pclose(list);
    std::string upper_part = part;
    for (char& c : upper_part)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        while (!word.empty() && (word.back() == ',' || word.back() == '/'))
            word.pop_back();
        std::string upper = word;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find(upper_part) != upper.npos)
            labels.push_back(word);
    }
    return labels;
}

// Charsets in which a byte that PO syntax reads as ASCII can be part of something else: the
// stateful 7-bit ones (every ISO-2022 label that iconv knows, UTF-7), whose strings can all be
// 7-bit; those whose double-byte codes end in '\\' or '"'; UTF-16/32, EBCDIC and a national
// ISO 646. Each is refused at the header's charset, and nothing is written.
TEST_F(MkcatTest, RefusesCharsetsWhoseAsciiBytesMeanOtherThings)
{
    std::vector<std::string> iso2022 = iconv_labels("2022");
    EXPECT_FALSE(iso2022.empty()) << "iconv -l lists no ISO-2022 charset";
    std::vector<std::string> names = iso2022;
    for (const char* name : {"UTF-7", "UTF-7-IMAP", "UTF-16", "UTF-16LE", "UTF-32", "UCS-2",
                             "IBM037", "EBCDIC-US", "ISO646-DE", "SJIS", "CP932", "BIG5",
                             "BIG5-HKSCS", "GBK", "GB18030", "JOHAB"})
        names.push_back(name);
    // In ISO-2022-CN-EXT, the GB 2312 code 0x225C (U+2463) is a quote and a backslash to the
    // PO reader, which would end the string after the escape sequence.
    const std::string body = "msgid \"ratio\"\nmsgstr \"\x1b$)A\x0e\"\\\x0f\"\n";
    for (const auto& name : names) {
        write_file("in.po", po_header(name) + body);
        ToolRun r = mkcat("in.po out.18c");
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, "in.po:2: charset '" + name + "' is not supported: PO syntax needs "
                         "every ASCII byte to be that ASCII character, which it does not keep; "
                         "convert the file to UTF-8\n") << name;
        EXPECT_EQ(folder_names(), std::set<std::string>{"in.po"}) << name;
        std::remove("in.po");
    }
}

TEST_F(MkcatTest, KeepsAnOlderCatalogWhenCompilingFails)
{
    write_file("out.18c", "previous");
    write_file("in.po", "msgid \"a\"\n");
    EXPECT_EQ(mkcat("in.po out.18c").status, 2);
    EXPECT_EQ(read_file("out.18c"), "previous");
}

TEST_F(MkcatTest, ReportsFilesItCannotUse)
{
    write_file("in.po", "msgid \"a\"\nmsgstr \"b\"\n");
    ToolRun missing = mkcat("nothere.po out.18c");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "parlo-mkcat: nothere.po: No such file or directory\n");
    ToolRun unwritable = mkcat("in.po no/such/dir/out.18c");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "parlo-mkcat: no/such/dir/out.18c: No such file or directory\n");
    EXPECT_EQ(folder_names(), std::set<std::string>{"in.po"});
}

TEST_F(MkcatTest, DumpsAndCompilesBackToTheSameBytes)
{
    write_file("in.po", "msgid \"File\"\nmsgstr \"Datei\"\n\n"
                        "msgid \"Two\\nlines\\n\"\nmsgstr \"\"\n\"Zwei\\n\"\n\"Zeilen\\n\"\n\n"
                        "msgid \"q\\\"b\\\\t\\tc\\001\\177\\r\"\n"
                        "msgstr \"\xc3\x96 \\x7f\\n\\n\"\n\n"
                        "msgid \"about_html_start\"\nmsgstr \"<html><h1>about:</h1>\"\n");
    ASSERT_EQ(mkcat("in.po a.18c").status, 0);
    ToolRun dump = mkcat("--dump a.18c");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.out, kDumpHeader + "msgid \"File\"\nmsgstr \"Datei\"\n\n"
                        "msgid \"\"\n\"Two\\n\"\n\"lines\\n\"\nmsgstr \"\"\n\"Zwei\\n\"\n"
                        "\"Zeilen\\n\"\n\n"
                        "msgid \"q\\\"b\\\\t\\tc\\001\\177\\r\"\nmsgstr \"\"\n"
                        "\"\xc3\x96 \\177\\n\"\n\"\\n\"\n\n"
                        "msgid \"about_html_start\"\nmsgstr \"<html><h1>about:</h1>\"\n");
    write_file("b.po", dump.out);
    ASSERT_EQ(mkcat("b.po b.18c").status, 0);
    EXPECT_EQ(read_file("b.18c"), read_file("a.18c"));
}

TEST_F(MkcatTest, DumpReportsWhatItCannotCarryOver)
{
    write_file("odd.18c", catalog({{"", "h"}, {"k", ""}, {"k", "v"}, {"\xe9", "e"}}));
    ToolRun odd = mkcat("--dump odd.18c");
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.err,
              "parlo-mkcat: odd.18c: entry 1 has an empty key, which PO keeps for the header "
              "entry: it is left out\n"
              "parlo-mkcat: odd.18c: entry 2 has an empty value, which PO reads as untranslated\n"
              "parlo-mkcat: odd.18c: entry 3 repeats an earlier key, which lookups never reach\n"
              "parlo-mkcat: odd.18c: entry 4 is not UTF-8, which the dump declares\n");
    EXPECT_EQ(odd.out, kDumpHeader + "msgid \"k\"\nmsgstr \"\"\n\n"
                       "msgid \"k\"\nmsgstr \"v\"\n\nmsgid \"\xe9\"\nmsgstr \"e\"\n");

    const struct { std::string bytes; const char* why; } rejected[] = {
        {std::string("\x7F" "18c\x01\x00\x00", 7) + parlo_test::u64(0),
         "the file does not begin with the catalog signature 7F 31 38 43"},
        {std::string("\x7F" "18C\x01\x00\x01", 7) + parlo_test::u64(0),
         "the catalog version is not 01 00 00"},
        {std::string("\x7F" "18C\x01\x00\x00", 7), "the file is shorter than a header and a "
                                                   "trailer (15 bytes)"},
        {std::string("\x7F" "18C\x01\x00\x00", 7) + parlo_test::u64(3),
         "the entry count is larger than the records the file can hold"},
    };
    for (const auto& c : rejected) {
        write_file("bad.18c", c.bytes);
        ToolRun r = mkcat("--dump bad.18c");
        EXPECT_EQ(r.status, 1) << c.why;
        EXPECT_EQ(r.err, std::string("parlo-mkcat: bad.18c: rejected: ") + c.why + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(MkcatTest, AnswersHelpVersionAndBadUsage)
{
    ToolRun help = mkcat("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: parlo-mkcat IN.po OUT.18c\n", 0), 0u) << help.out;
    ToolRun version = mkcat("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("parlo-mkcat ") + PARLO_VERSION + "\n");
    const struct { const char* args; const char* first_line; } bad[] = {
        {"", "Usage: parlo-mkcat IN.po OUT.18c\n"},
        {"in.po", "Usage: parlo-mkcat IN.po OUT.18c\n"},
        {"a b c", "Usage: parlo-mkcat IN.po OUT.18c\n"},
        {"--dump", "Usage: parlo-mkcat IN.po OUT.18c\n"},
        {"-o in.po", "parlo-mkcat: unknown option '-o'\n"},
    };
    for (const auto& c : bad) {
        ToolRun r = mkcat(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind(c.first_line, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// The shared library's dynamic symbol table holds the public functions and nothing else.
TEST(SharedLibraryTest, ExportsExactlyThePublicFunctions)
{
    std::string cmd = std::string("nm -D --defined-only '") + PARLO_SHARED_LIBRARY + "'";
    FILE* nm = popen(cmd.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(names, (std::set<std::string>{"parlo_open", "parlo_get", "parlo_free",
                                            "__parlo_concat", "__parlo_concat3",
                                            "__parlo_strdup"}));
}

TEST(SharedLibraryTest, HasASonameAndNeedsOnlyTheCLibrary)
{
    std::string cmd = std::string("readelf -d '") + PARLO_SHARED_LIBRARY + "'";
    FILE* readelf = popen(cmd.c_str(), "r");
    ASSERT_NE(readelf, nullptr);
    std::string soname;
    std::set<std::string> needed;
    char line[512];
    while (std::fgets(line, sizeof line, readelf)) {
        std::string s(line);
        std::size_t open = s.find('['), close = s.find(']');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string value = s.substr(open + 1, close - open - 1);
        if (s.find("(SONAME)") != std::string::npos)
            soname = value;
        // The sanitizer build adds its runtimes; nothing else may come in.
        if (s.find("(NEEDED)") != std::string::npos && value.rfind("libasan", 0) != 0
            && value.rfind("libubsan", 0) != 0)
            needed.insert(value);
    }
    ASSERT_EQ(pclose(readelf), 0);
    EXPECT_EQ(soname, "libparlo.so.0");
    EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"});
}

}  // namespace
