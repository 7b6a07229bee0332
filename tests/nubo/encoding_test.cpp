// tests/nubo/encoding_test.cpp: Nubo_Decode over every encoding (real text, invalid and cut-off
// sequences, byte order marks). Sniffing is sniff_test.cpp's.
#include "nubo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "encoding_check.h"

namespace {

using namespace std::string_literals;

const char kFFFD[] = "\xEF\xBF\xBD";

// A row of the decoding tables: bytes in an encoding and the UTF-8 they decode to.
struct DecodeCase {
    const char* encoding;
    std::string bytes;
    std::string want;
};

template <size_t N>
void expect_decodes(const DecodeCase (&cases)[N])
{
    for (const auto& c : cases)
        EXPECT_EQ(hex(decode(c.bytes, c.encoding)), hex(c.want))
            << c.encoding << " " << hex(c.bytes);
}

}  // namespace

TEST(Decode, RealTextInEachEncoding)
{
    const DecodeCase cases[] = {
        {"utf-8", "h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"windows-1250", "\x8A\xE8", "\xC5\xA0\xC4\x8D"},
        {"windows-1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"windows-1253", "\xE1", "\xCE\xB1"},
        {"windows-1254", "\xF0", "\xC4\x9F"},
        {"windows-1255", "\xF9\xEC\xE5\xED", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        // a point after a letter stays two characters: no composition
        {"windows-1255", "\xE0\xC4", "\xD7\x90\xD6\xB4"},
        {"windows-1256", "\xC7", "\xD8\xA7"},
        {"windows-1257", "\xE0", "\xC4\x85"},
        {"windows-1258", "\xD0", "\xC4\x90"},
        {"iso-8859-2", "\xB1", "\xC4\x85"},
        {"iso-8859-5", "\xBF", "\xD0\x9F"},
        {"iso-8859-7", "\xE1", "\xCE\xB1"},
        {"iso-8859-15", "\xA4", "\xE2\x82\xAC"},
        {"iso-8859-16", "\xAA", "\xC8\x98"},
        {"koi8-r", "\xF0\xD2\xC9", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"koi8-u", "\xA4\xAE", "\xD1\x94\xD1\x9E"},
        {"shift_jis", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"euc-jp", "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        // NEC's row 13, IBM's rows 89 to 92, JIS X 0212
        {"euc-jp", "\xAD\xA1\xF9\xA1\x8F\xB0\xA1", "\xE2\x91\xA0\xE7\xBA\x8A\xE4\xB8\x82"},
        {"iso-2022-jp", "a\x1B$BF|K\\\x1B(Bb", "a\xE6\x97\xA5\xE6\x9C\xAC" "b"},
        {"euc-kr", "\xC7\xD1", "\xED\x95\x9C"},
        {"big5", "\xA4\xA4", "\xE4\xB8\xAD"},
        {"big5", "\x88\x62", "\xC3\x8A\xCC\x84"},          // two code points for one pair
        {"gbk", "\xD6\xD0", "\xE4\xB8\xAD"},
        {"gb18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
        {"gb18030", "\x80", "\xE2\x82\xAC"},
        {"utf-16le", "A\0\x3D\xD8\x00\xDE"s, "A\xF0\x9F\x98\x80"},
        {"utf-16be", "\0A\xD8\x3D\xDE\x00"s, "A\xF0\x9F\x98\x80"},
        {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {"iso-2022-kr", "abc", kFFFD},                      // a replacement label
        {" Latin1 ", "\xE9", "\xC3\xA9"},                  // labels: spaces and case
        {"utf-8", "a\0b"s, "a\0b"s},
    };
    expect_decodes(cases);
}

TEST(Decode, InvalidAndCutOffSequences)
{
    const std::string r = kFFFD;
    const DecodeCase cases[] = {
        // UTF-8: one U+FFFD per maximal subpart
        {"utf-8", "\x80", r},
        {"utf-8", "a\xC0\xAF" "b", "a" + r + r + "b"},               // overlong
        {"utf-8", "\xE0\x80\x80", r + r + r},                          // overlong
        {"utf-8", "\xED\xA0\x80", r + r + r},                          // surrogate
        {"utf-8", "\xF4\x90\x80\x80", r + r + r + r},                  // past U+10FFFF
        {"utf-8", "\xF0\x9F\x98" "a", r + "a"},
        {"utf-8", "\xE6\x97", r},                                      // cut off
        {"utf-8", "\xF8\xFF", r + r},
        // the five bytes that glibc leaves out of windows-1252
        {"windows-1252", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"windows-1253", "\xAA", r},
        {"iso-8859-3", "\xA5", r},
        // multi-byte: a lead with a non-ASCII byte is one error; an ASCII byte is read again
        {"shift_jis", "\x81\x20", r + " "},
        {"shift_jis", "\xA0\xFD", r + r},
        {"shift_jis", "a\x93", "a" + r},
        {"euc-kr", "\xC7\xFF" "a", r + "a"},
        {"euc-jp", "\x8F\xA2\x20", r + " "},
        {"euc-jp", "\xF5\xA1", r},                                  // user-defined
        {"big5", "\xA4" "\n", r + "\n"},
        {"gbk", "\x81\x30\x81", r},                                 // cut off
        {"euc-jp", "\x8F\xA2", r},
        {"gb18030", "\x81\x30" "a", r + "0a"},
        {"gb18030", "\xFF", r},
        {"iso-2022-jp", "a\x80" "b", "a" + r + "b"},
        {"iso-2022-jp", "\x1B$B\x30", r},
        {"utf-16le", "A\0B"s, "A" + r},                              // odd byte
        {"utf-16le", "\x00\xD8" "A\0"s, r + "A"},                    // lone lead surrogate
        {"utf-16be", "\xDC\x00\0A"s, r + "A"},                       // lone trail surrogate
        {"utf-16le", "\x3D\xD8"s, r},
    };
    expect_decodes(cases);
}

// Each legacy decoder's own rules: which bytes are errors, how many bytes one error takes and
// which are read again, and the code points that no index holds.
TEST(Decode, LegacyDecodersErrorsAndSpecialCases)
{
    const std::string r = kFFFD;
    const DecodeCase cases[] = {
        // ISO-2022-JP: SO and SI are errors in every state; ESC not followed by a known
        // sequence is an error and what follows it is read again; two sequences in a row are
        // an error; the pair state takes nothing but 0x21 to 0x7E
        {"iso-2022-jp", "A\x0E" "B", "A" + r + "B"},
        {"iso-2022-jp", "\x0D\x0E\x0F\x10", "\x0D" + r + r + "\x10"},
        {"iso-2022-jp", "\x1B(J\x0E\\~", r + "\xC2\xA5\xE2\x80\xBE"},     // Roman: yen, overline
        {"iso-2022-jp", "\x1B(I\x31\x5F\x60", "\xEF\xBD\xB1\xEF\xBE\x9F" + r},   // katakana
        {"iso-2022-jp", "A\x1B" "B", "A" + r + "B"},
        {"iso-2022-jp", "\x1B", r},
        {"iso-2022-jp", "\x1B$", r + "$"},
        {"iso-2022-jp", "\x1B$P", r + "$P"},
        {"iso-2022-jp", "\x1B(B\x1B(BP", r + "P"},
        {"iso-2022-jp", "P\x1B(BP", "PP"},
        {"iso-2022-jp", "\x1B(I\x1B$P", r + "\xEF\xBD\xA4\xEF\xBE\x90"},  // $ and P as katakana
        {"iso-2022-jp", "\x1B$@\x30\x21\n", "\xE4\xBA\x9C" + r},          // LF is no lead
        {"iso-2022-jp", "\x1B$B\x30\x1B(BA", r + "A"},                     // ESC cuts a pair
        {"iso-2022-jp", "\x1B$B\x29\x21", r},                              // no code point
        // Big5: 0x80 and 0xFF are no lead; an ASCII trail is read again, another is not
        {"big5", "\x80", r},
        {"big5", "\xFF" "a", r + "a"},
        {"big5", "\xA1\x7F", r + "\x7F"},
        {"big5", "\xA1\x80" "a", r + "a"},
        {"big5", "\xA4", r},
        {"big5", "\x87\x45", "\xF0\xA7\x89\xA7"},                          // U+27267
        {"big5", "\x88\x62\x88\x64\x88\xA3\x88\xA5",
         "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C\xC3\xAA\xCC\x84\xC3\xAA\xCC\x8C"},
        // gb18030: four-byte pointers, the gaps between the ranges, and broken forms (one
        // error for the first byte, the rest read again)
        {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},                       // pointer 0
        {"gb18030", "\x81\x35\xF4\x37", "\xEE\x9F\x87"},                   // 7457: U+E7C7
        {"gb18030", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},                   // 39419: U+FFFF
        {"gb18030", "\x84\x31\xA5\x30", r},                                // 39420
        {"gb18030", "\x8F\x39\xFE\x39", r},                                // 188999
        {"gbk", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},                   // 189000: U+10000
        {"gb18030", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},               // 1237575: U+10FFFF
        {"gb18030", "\xE3\x32\x9A\x36", r},
        {"gb18030", "\xFE\x39\xFE\x39", r},
        {"gb18030", "\x81\x30\x81\x20", r + "0" + r + " "},
        {"gb18030", "\x81\x30\xFF", r + "0" + r},
        {"gb18030", "\x81\x30\x81", r},                                    // cut off: one error
        {"gb18030", "\x81\x7F", r + "\x7F"},
        {"gb18030", "\x81\xFF", r},
        {"gb18030", "\xA3\xA0", "\xE3\x80\x80"},                           // U+3000
        // Shift_JIS: 0x80 and half-width katakana stand alone; the user-defined leads map to
        // the private use area
        {"shift_jis", "\x80\xA1\xDF", "\xC2\x80\xEF\xBD\xA1\xEF\xBE\x9F"},
        {"shift_jis", "\xA0\xFD\xFE\xFF", r + r + r + r},
        {"shift_jis", "\xF0\x40\xF9\xFC", "\xEE\x80\x80\xEE\x9D\x97"},     // U+E000, U+E757
        {"shift_jis", "\x81\x7F", r + "\x7F"},
        {"shift_jis", "\x81\xFD" "a", r + "a"},
        {"shift_jis", "\x81", r},
        // EUC-KR
        {"euc-kr", "\x80\xFF", r + r},
        {"euc-kr", "\x81\x40", r + "@"},                                   // trail below 0x41
        {"euc-kr", "\x81\x41", "\xEA\xB0\x82"},                            // pointer 0: U+AC02
        {"euc-kr", "\x81\x5B", r + "["},                                   // no code point
        {"euc-kr", "\xC7", r},
        // EUC-JP: 0x8E and half-width katakana, 0x8F and JIS X 0212
        {"euc-jp", "\x8E\xA1\x8E\xE0" "a", "\xEF\xBD\xA1" + r + "a"},
        {"euc-jp", "\x8E\x41", r + "A"},
        {"euc-jp", "\x8F\xA1\xA1", r},                                     // no code point
        {"euc-jp", "\x8F\x41", r + "A"},
        {"euc-jp", "\x80\xA1", r + r},
        // single-byte indexes where glibc's tables differ
        {"windows-1255", "\xCA", "\xD6\xBA"},                              // U+05BA
        {"x-mac-cyrillic", "\xFF", "\xE2\x82\xAC"},                        // U+20AC
    };
    expect_decodes(cases);
}

TEST(Decode, ByteOrderMarks)
{
    const DecodeCase cases[] = {
        {"utf-8", "\xEF\xBB\xBFx", "x"},
        {"windows-1252", "\xEF\xBB\xBFx", "x"},                 // the mark names the encoding
        {"utf-8", "\xFF\xFEx\0"s, "x"},
        {"shift_jis", "\xFE\xFF\0x"s, "x"},
        {"utf-16le", "\xFF\xFE"s, ""},
        {"utf-8", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},  // only the first is a mark
        {"utf-8", "\xEF\xBB", kFFFD},
    };
    expect_decodes(cases);
}

TEST(Decode, EveryEncodingTakesEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const char* name : kEncodingNames) {
        EXPECT_EQ(decode("", name), "") << name;
        std::string text = decode(all + all, name);
        EXPECT_NE(text, "(null)") << name;
        EXPECT_TRUE(valid_utf8(text)) << name << ": " << hex(text);
    }
}

TEST(Decode, NoEncodingNoText)
{
    size_t length = 7;
    EXPECT_EQ(Nubo_Decode("x", 1, "no-such-encoding", &length), nullptr);
    EXPECT_EQ(Nubo_Decode("x", 1, "", &length), nullptr);
    EXPECT_EQ(Nubo_Decode("x", 1, nullptr, &length), nullptr);
    char* empty = Nubo_Decode(nullptr, 0, "utf-8", &length);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(*empty, '\0');
    std::free(empty);
}
