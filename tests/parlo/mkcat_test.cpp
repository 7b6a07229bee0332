// tests/parlo/mkcat_test.cpp: parlo-mkcat as its users run it: what a PO file compiles to, the
// errors with their FILE:LINE, --dump and the round trip, and the exports of libparlo.so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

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

TEST_F(MkcatTest, ReportsErrorsAndWritesNothing)
{
    const struct { std::string po; const char* want; } cases[] = {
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
    };
    for (const auto& c : cases) {
        write_file("in.po", c.po);
        ToolRun r = mkcat("in.po out.18c");
        EXPECT_EQ(r.status, 2) << c.po;
        EXPECT_EQ(r.err, c.want) << c.po;
        EXPECT_EQ(folder_names(), std::set<std::string>{"in.po"}) << c.po;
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
    EXPECT_EQ(dump.out, "msgid \"File\"\nmsgstr \"Datei\"\n\n"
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
    write_file("odd.18c", catalog({{"", "h"}, {"k", ""}, {"k", "v"}}));
    ToolRun odd = mkcat("--dump odd.18c");
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.err,
              "parlo-mkcat: odd.18c: entry 1 has an empty key, which PO reads as the header "
              "entry\n"
              "parlo-mkcat: odd.18c: entry 2 has an empty value, which PO reads as untranslated\n"
              "parlo-mkcat: odd.18c: entry 3 repeats an earlier key, which lookups never reach\n");
    EXPECT_EQ(odd.out, "msgid \"\"\nmsgstr \"h\"\n\nmsgid \"k\"\nmsgstr \"\"\n\n"
                       "msgid \"k\"\nmsgstr \"v\"\n");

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
