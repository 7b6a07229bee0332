// tests/nubo/scan_test.cpp: the tokenizer's byte scanners, with the stop byte at every place:
// inside the first 16-byte block, on either side of a block's edge, and in the tail that is
// read one byte at a time, from starts that are not on a block.
#include "scan.h"
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nubo::scan::Bytes;

constexpr Bytes<'<', '&', '\r', '\0'> kText;
constexpr Bytes<'/', '>'> kName;

// Runs `check(input, from, want)` for every input length up to three blocks and a tail, every
// place of `stop` in it (or none), and starts 0 to 3 bytes in; `fill` stands everywhere else,
// and a second `stop` after the first shows that the first one is found.
template <class Check>
void every_place(char fill, char stop, Check check)
{
    for (size_t len = 0; len <= 52; ++len) {
        for (size_t at = 0; at <= len; ++at) {
            std::string input(len, fill);
            if (at < len)
                input[at] = stop;
            if (at + 5 < len)
                input[at + 5] = stop;
            for (size_t from = 0; from <= 3 && from <= at; ++from)
                check(input, from, at);
        }
    }
}

TEST(Scan, FindStopsAtTheFirstByteOfTheSet)
{
    for (char stop : {'<', '&', '\r', '\0'}) {
        every_place('x', stop, [&](const std::string& in, size_t from, size_t want) {
            size_t got = nubo::scan::find(in.data(), from, in.size(), kText);
            ASSERT_EQ(got, want) << "stop " << int(stop) << ", length " << in.size()
                                 << ", from " << from;
        });
    }
    // Bytes next to the set's, and every high byte of UTF-8, are passed over.
    for (char fill : {';', '=', '\x01', '\x80', '\xFF'}) {
        std::string in(40, fill);
        EXPECT_EQ(nubo::scan::find(in.data(), 0, in.size(), kText), in.size()) << int(fill);
    }
}

TEST(Scan, FindControlOrStopsAtControlBytesSpaceAndTheExtras)
{
    for (char stop : {'\0', '\t', '\n', '\x1F', ' ', '/', '>'}) {
        every_place('x', stop, [&](const std::string& in, size_t from, size_t want) {
            size_t got = nubo::scan::find_control_or(in.data(), from, in.size(), kName);
            ASSERT_EQ(got, want) << "stop " << int(stop) << ", length " << in.size()
                                 << ", from " << from;
            if (!in.empty()) {
                ASSERT_EQ(nubo::scan::is_control_or(in[0], kName), want == 0);
            }
        });
    }
    for (char fill : {'!', '=', '\x7F', '\x80', '\xC3', '\xFF'}) {
        std::string in(40, fill);
        EXPECT_EQ(nubo::scan::find_control_or(in.data(), 0, in.size(), kName), in.size())
            << int(fill);
        EXPECT_FALSE(nubo::scan::is_control_or(fill, kName)) << int(fill);
    }
}

TEST(Scan, CopiesKeepTheBytesPassedOver)
{
    every_place('Q', '&', [](const std::string& in, size_t from, size_t want) {
        nubo::Buffer out;
        out.append("ab");
        size_t got = nubo::scan::copy_until(in.data(), from, in.size(), kText, &out);
        ASSERT_EQ(got, want) << "length " << in.size() << ", from " << from;
        ASSERT_EQ(out.view(), "ab" + in.substr(from, want - from));
    });
    // Names are lowered as they are copied: ASCII upper alpha only, "@" and "[" beside it and
    // UTF-8 bytes stay.
    every_place('Z', '>', [](const std::string& in, size_t from, size_t want) {
        nubo::Buffer out;
        size_t got = nubo::scan::copy_lower_until_control_or(in.data(), from, in.size(), kName,
                                                             &out);
        ASSERT_EQ(got, want) << "length " << in.size() << ", from " << from;
        ASSERT_EQ(out.view(), std::string(want - from, 'z'));
    });
    const std::string name = "@AZ[az\xC3\x89-Div-Wide-Enough-For-Two-Blocks/";
    for (size_t from : {0, 9}) {
        nubo::Buffer out;
        EXPECT_EQ(nubo::scan::copy_lower_until_control_or(name.data(), from, name.size(), kName,
                                                          &out), name.size() - 1);
        EXPECT_EQ(out.view(),
                  std::string("@az[az\xC3\x89-div-wide-enough-for-two-blocks").substr(from));
    }
}

}  // namespace
