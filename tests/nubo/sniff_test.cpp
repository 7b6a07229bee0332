// tests/nubo/sniff_test.cpp: the order in which Nubo_Sniff_Encoding weighs what a document
// and its Content-Type value declare, and the charset parameter read from that value.
#include "nubo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

}  // namespace

// Each row is one call: the bytes, the Content-Type value, the detect argument and the name
// expected back. Rows set declarations against each other: with koi8-r in a meta,
// charset=Shift_JIS in the value gives Shift_JIS, while charset=bogus names nothing known and
// leaves KOI8-R from the meta.
TEST(Sniff, Precedence)
{
    // Puts what follows it past the first 1024 bytes: in "<!--" + pad + "-->" the next tag starts
    // at byte 4 + 1100 + 3 = 1107.
    const std::string pad(1100, 'x');
    const struct {
        const char* what;
        // A std::string, because the UTF-16 rows contain zero bytes. Their literals need the s
        // suffix, which keeps the full length: "\xFF\xFE<\0"s is four bytes, where a plain literal
        // would end before the zero.
        std::string bytes;
        // Null stands for no Content-Type value at all, which is a different case from a value
        // without a charset parameter.
        const char* content_type;
        // Passed as the last argument. The same bytes "<p>caf\xC3\xA9" are expected to give UTF-8
        // with 1 and windows-1252 with 0.
        int detect;
        const char* want;
    } cases[] = {
        {"UTF-8 mark over all", "\xEF\xBB\xBF<meta charset=koi8-r>",
         "text/html; charset=windows-1251", 1, "UTF-8"},
        {"UTF-16LE mark", "\xFF\xFE<\0"s, "text/html;charset=koi8-r", 0, "UTF-16LE"},
        {"UTF-16BE mark", "\xFE\xFF\0<"s, nullptr, 0, "UTF-16BE"},
        {"charset over meta", "<meta charset=koi8-r>", "text/html; charset=Shift_JIS", 1,
         "Shift_JIS"},
        {"charset label", "", "text/html; charset=\" LATIN1 \"", 1, "windows-1252"},
        {"charset UTF-16 kept", "", "text/html; charset=utf-16", 0, "UTF-16LE"},
        {"unknown charset", "<meta charset=koi8-r>", "text/html; charset=bogus", 0, "KOI8-R"},
        {"no charset parameter", "<meta charset=koi8-r>", "text/html", 0, "KOI8-R"},
        {"a label is no value", "<meta charset=koi8-r>", "shift_jis", 0, "KOI8-R"},
        {"meta charset", "<meta charset=\"Big5\">", nullptr, 0, "Big5"},
        {"meta content", "<meta http-equiv=Content-Type content='text/html;charset=euc-jp'>",
         nullptr, 0, "EUC-JP"},
        {"meta content without pragma", "<meta content='text/html; charset=euc-jp'>",
         nullptr, 0, "windows-1252"},
        {"meta UTF-16 is UTF-8", "<meta charset=utf-16le>", nullptr, 0, "UTF-8"},
        {"meta x-user-defined", "<meta charset=x-user-defined>", nullptr, 0, "windows-1252"},
        {"meta replacement", "<meta charset=iso-2022-kr>", nullptr, 0, "replacement"},
        {"meta past 1024 bytes", "<!--" + pad + "--><meta charset=koi8-r>", nullptr, 1,
         "KOI8-R"},
        {"later meta in content", "<!--" + pad + "--><meta http-equiv=content-type "
         "content=\"text/html; charset=gbk\">", nullptr, 0, "GBK"},
        {"first meta wins", "<meta charset=gbk><!--" + pad + "--><meta charset=koi8-r>",
         nullptr, 0, "GBK"},
        {"later meta in script text", "<!--" + pad + "--><script><meta charset=koi8-r>"
         "</script>", nullptr, 0, "windows-1252"},
        {"later meta, bad label", pad + "<meta charset=bogus><meta charset=koi8-r>", nullptr,
         0, "KOI8-R"},
        {"XML declaration", "<?xml version='1.0' encoding='ISO-8859-2'?><p>", nullptr, 0,
         "ISO-8859-2"},
        {"UTF-16 XML declaration", "<\0?\0x\0m\0l\0"s, nullptr, 0, "UTF-16LE"},
        {"meta over detection", "<meta charset=koi8-r>caf\xC3\xA9", nullptr, 1, "KOI8-R"},
        {"valid UTF-8 detected", "<p>caf\xC3\xA9", nullptr, 1, "UTF-8"},
        {"ASCII detected as UTF-8", "<p>cafe", nullptr, 1, "UTF-8"},
        {"no detection", "<p>caf\xC3\xA9", nullptr, 0, "windows-1252"},
        {"invalid UTF-8", "<p>caf\xE9", nullptr, 1, "windows-1252"},
        {"cut-off UTF-8", "<p>caf\xC3", nullptr, 1, "windows-1252"},
        {"empty, detecting", "", nullptr, 1, "UTF-8"},
        {"empty", "", nullptr, 0, "windows-1252"},
    };
    for (const auto& c : cases) {
        const char* got = Nubo_Sniff_Encoding(c.bytes.data(), c.bytes.size(), c.content_type,
                                              c.detect);
        // EXPECT rather than ASSERT, so that a failing row is reported by its label and the rows
        // after it still run.
        EXPECT_STREQ(got, c.want) << c.what;
        // Repeated after each row, so that an answer kept from the call before would show up here
        // as something other than the default.
        EXPECT_STREQ(Nubo_Sniff_Encoding(nullptr, 0, nullptr, 0), "windows-1252");
    }
}

// The charset parameter in the forms a server sends it; the body is UTF-8, which UTF-8
// detection would choose, so every row that names Latin-1 shows the parameter was read.
TEST(Sniff, CharsetParameter)
{
    // Ends in a valid two-byte sequence, and the calls below pass 1 for detection. A row that
    // wants UTF-8 therefore expects that no usable charset came out of the parameter.
    const std::string body = "<p>caf\xC3\xA9";
    const struct {
        // The first parameter with a value counts: "charset=latin1; charset=utf-8" gives
        // windows-1252, and an empty "charset=;" is passed over for the next one. A "charset="
        // inside another parameter's quotes is part of that value.
        const char* content_type;
        const char* want;
    } cases[] = {
        {"text/html; charset=iso-8859-1", "windows-1252"},
        {"text/html;charset=\"ISO-8859-1\"", "windows-1252"},
        {"text/html; foo=bar; Charset=latin1", "windows-1252"},
        {"text/html; charset=latin1; charset=utf-8", "windows-1252"},
        {"text/html; charset=; charset=latin1", "windows-1252"},
        {"text/html; charset=\"latin1", "windows-1252"},
        {"text/html; charset=\"lat\\in1\"", "windows-1252"},
        {"text/html; foo=\"a;charset=utf-8\"; charset=latin1", "windows-1252"},
        {"text/html; charset=latin1 \t", "windows-1252"},
        {"text/html ; \t charset=koi8-r", "KOI8-R"},
        {"TEXT/HTML;CHARSET=KOI8-R", "KOI8-R"},
        {"text/html; charset =latin1", "UTF-8"},
        {"text/html; charset=", "UTF-8"},
        {"text/html; charset=no-such-label", "UTF-8"},
        {"text/html; charset", "UTF-8"},
        {"text/html", "UTF-8"},
        {"charset=latin1", "UTF-8"},
        {"", "UTF-8"},
    };
    // The value under test doubles as the row's label, so no two rows should hold the same text.
    for (const auto& c : cases)
        EXPECT_STREQ(Nubo_Sniff_Encoding(body.data(), body.size(), c.content_type, 1), c.want)
            << c.content_type;
}
