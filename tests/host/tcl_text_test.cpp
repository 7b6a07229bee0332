// tests/host/tcl_text_test.cpp: network text in Tcl's form, byte for byte: repairs as the WHATWG
// decoder makes them, NUL and characters beyond U+FFFF as Tcl 8.6 keeps them, and cuts that
// never split a character.
#include "tcl_text.h"

#include <gtest/gtest.h>

#include <string>

#include <tcl.h>

namespace {

const std::string kBad = "\xEF\xBF\xBD";

std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

class TclTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }
};

TEST_F(TclTextTest, ConvertsToTclsForm)
{
    const struct { std::string in, want; bool ready; } cases[] = {
        {"plain ascii", "plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xEF\xBB\xBF", "caf\xC3\xA9 \xE2\x82\xAC \xEF\xBB\xBF", true},
        {std::string("a\0b", 3), "a\xC0\x80" "b", false},
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80", false},                  // U+1F600
        {"\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF", false},                  // U+10FFFF
        {"a\x80" "b", "a" + kBad + "b", false},             // a lone continuation byte
        {"\xC0\xAF", kBad + kBad, false},                   // overlong "/"
        {"\xE0\x80\xAF", kBad + kBad + kBad, false},
        {"\xED\xA0\x80", kBad + kBad + kBad, false},        // an encoded surrogate
        {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad, false},                   // U+110000
        {"x\xF0\x9F\x98", "x" + kBad, false},               // cut short at the end
        {"\xE2\x82x", kBad + "x", false},                   // cut short inside
        {"\xF5\xFF", kBad + kBad, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        std::string got;
        EXPECT_TRUE(tcl_text_append(&got, c.in.data(), c.in.size()));
        EXPECT_EQ(hex(got), hex(c.want)) << "row " << row << ": " << hex(c.in);
        EXPECT_EQ(tcl_text_ready(c.in.data(), c.in.size()), c.ready) << "row " << row;
        ++row;
    }
}

TEST_F(TclTextTest, CutsBeforeTheCharacterThatPassesTheLimit)
{
    const struct { std::string in; size_t limit; std::string want; bool whole; } cases[] = {
        {"ab\xF0\x9F\x98\x80", 7, "ab", false},         // the pair takes six bytes
        {"ab\xF0\x9F\x98\x80", 8, "ab\xED\xA0\xBD\xED\xB8\x80", true},
        {"a\x80", 3, "a", false},                       // U+FFFD takes three
        {std::string("a\0", 2), 2, "a", false},
        {"abc", 2, "ab", false},
        {"abc", 0, "", false},
        {"", 0, "", true},
    };
    int row = 0;
    for (const auto& c : cases) {
        std::string got;
        EXPECT_EQ(tcl_text_append(&got, c.in.data(), c.in.size(), c.limit), c.whole)
            << "row " << row;
        EXPECT_EQ(hex(got), hex(c.want)) << "row " << row;
        ++row;
    }
    std::string out = "12345";                  // the limit counts what *out holds already
    EXPECT_FALSE(tcl_text_append(&out, "abc", 3, 7));
    EXPECT_EQ(out, "12345ab");
}

TEST_F(TclTextTest, TurnsTclStringsBackIntoUtf8)
{
    Tcl_DString buffer;
    size_t length = 0;
    const char* text = "caf\xC3\xA9";
    EXPECT_EQ(utf8_from_tcl(text, &buffer, &length), text);
    EXPECT_EQ(length, 5u);
    Tcl_DStringFree(&buffer);
    const char* back = utf8_from_tcl("a\xC0\x80\xED\xA0\xBD\xED\xB8\x80", &buffer, &length);
    EXPECT_EQ(hex(std::string(back, length)), hex(std::string("a\0\xF0\x9F\x98\x80", 6)));
    Tcl_DStringFree(&buffer);
}

}  // namespace
