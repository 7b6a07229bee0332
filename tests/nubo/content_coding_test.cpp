// tests/nubo/content_coding_test.cpp: the content decoder on its own, where the HTTP tests
// cannot reach it: the deadline, which a loopback exchange could only meet by racing a clock,
// and a sink that stops it. Its codings, checks and limit are tested through the HTTP client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "content_coding.h"
#include "test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Fault = nubo::ContentDecoder::Fault;

std::string gzipped(const std::string& text)
{
    std::string out;
    compress_body(text, Coding::Gzip, &out);
    return out;
}

bool collect(void* user, const char* bytes, size_t length)
{
    static_cast<std::string*>(user)->append(bytes, length);
    return true;
}

bool refuse(void*, const char*, size_t)
{
    return false;
}

// A body coded "gzip, gzip" decodes whole before its deadline, and not one byte of it once the
// deadline has passed; a sink that answers false stops the decoding with its own fault.
TEST(ContentDecoder, StopsAtTheDeadlineOrWhenTheSinkSaysSo)
{
    const std::string text(100000, 'p');
    const std::string body = gzipped(gzipped(text));
    const struct {
        const char* what;
        Clock::duration left;       // the deadline, from now
        nubo::ContentDecoder::Sink sink;
        bool done;
        Fault fault;
    } cases[] = {
        {"a minute left", std::chrono::seconds(60), collect, true, Fault::None},
        {"the deadline passed", -std::chrono::milliseconds(1), collect, false, Fault::Expired},
        {"the deadline is now", Clock::duration::zero(), collect, false, Fault::Expired},
        {"the sink stops", std::chrono::seconds(60), refuse, false, Fault::Stopped},
    };
    for (const auto& row : cases) {
        nubo::ContentDecoder decoder;
        ASSERT_TRUE(decoder.set_up("gzip, gzip", Clock::now() + row.left)) << row.what;
        ASSERT_TRUE(decoder.active()) << row.what;
        std::string out;
        EXPECT_EQ(decoder.feed(body.data(), body.size(), row.sink, &out), row.done) << row.what;
        EXPECT_EQ(decoder.fault(), row.fault) << row.what;
        EXPECT_EQ(decoder.whole(), row.done) << row.what;
        EXPECT_EQ(out, row.done ? text : "") << row.what;
        if (!row.done) {
            EXPECT_FALSE(decoder.feed(body.data(), body.size(), collect, &out)) << row.what;
            EXPECT_EQ(out, "") << row.what << ": a decoder at fault takes nothing more";
        }
    }
}

}  // namespace
