// nubo/src/content_coding.cpp: gzip and deflate undone with zlib, stage by stage, so that a
// coded body that never ends, or that swells past the limit at any stage, fails.
#include "content_coding.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include <zlib.h>

#include "nubo.h"

namespace nubo {

using Clock = std::chrono::steady_clock;

struct ContentDecoder::Budget {
    Clock::time_point deadline;
    bool too_large = false;
    bool expired = false;
};

// One content coding undone: gzip (RFC 1952), or deflate, which RFC 9110 defines as the zlib
// format (RFC 1950) but which some servers send as a bare deflate stream (RFC 1951); the two
// are told apart by the zlib header, as browsers do. A stream is whole only at its proper end:
// the gzip trailer, whose CRC-32 and length zlib checks, the zlib Adler-32, or a bare stream's
// last block.
//
// Bytes after that end (garbage, or a second gzip member) are passed over and the body stands
// as decoded, as mainstream browsers do; curl fails the transfer instead. The document arrived
// whole and checked, and the bytes after it are no part of it. What the stage before this one
// made of them still counted against the limit there.
class Inflater {
public:
    Inflater(bool gzip, ContentDecoder::Budget* budget) : gzip_(gzip), budget_(budget) {}
    ~Inflater()
    {
        if (started_)
            inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    /// Decodes n more bytes, handing each block of output to out(bytes, count), which answers
    /// false to stop; false when the bytes are no valid stream, the output passes the limit,
    /// the deadline passed or out stopped.
    template <typename Out>
    bool feed(const char* p, size_t n, Out&& out);

    /// Whether the stream reached its end, or not one byte of it arrived.
    bool whole() const { return ended_ || (!started_ && head_.empty()); }

private:
    static constexpr size_t kBlock = 64 * 1024;

    bool start(unsigned char first, unsigned char second);
    template <typename Out>
    bool inflate_bytes(const char* p, size_t n, Out&& out);

    bool gzip_;
    ContentDecoder::Budget* budget_;
    bool started_ = false;
    bool ended_ = false;
    size_t made_ = 0;               // output so far
    std::string head_;              // a deflate stream's first byte, until its second arrives
    z_stream z_{};
    std::unique_ptr<char[]> block_;
};

namespace {

// A zlib header (RFC 1950, 2.2): method 8, a window of at most 32 KiB, a check that divides.
bool zlib_header(unsigned char cmf, unsigned char flg)
{
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

constexpr size_t kMaxCodings = 4;   // more codings on one body are no real server's

}  // namespace

bool Inflater::start(unsigned char first, unsigned char second)
{
    block_.reset(new (std::nothrow) char[kBlock]);
    int bits = gzip_ ? 15 + 16 : zlib_header(first, second) ? 15 : -15;
    if (!block_ || inflateInit2(&z_, bits) != Z_OK)
        return false;
    started_ = true;
    return true;
}

template <typename Out>
bool Inflater::feed(const char* p, size_t n, Out&& out)
{
    if (ended_ || n == 0)
        return true;                // bytes after the end are passed over
    if (!started_) {
        if (!gzip_ && head_.size() + n < 2) {
            head_.append(p, n);
            return true;
        }
        unsigned char first = 0, second = 0;
        if (!gzip_) {
            first = head_.empty() ? p[0] : head_[0];
            second = head_.empty() ? p[1] : p[0];
        }
        if (!start(first, second))
            return false;
        std::string head;
        head.swap(head_);
        if (!head.empty() && !inflate_bytes(head.data(), head.size(), out))
            return false;
    }
    return inflate_bytes(p, n, out);
}

// Runs inflate until it has taken every byte given and has no more output to give, checking
// the limit at every block made and the deadline before every round.
template <typename Out>
bool Inflater::inflate_bytes(const char* p, size_t n, Out&& out)
{
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z_.avail_in = static_cast<uInt>(n);  // libcurl's reads and our blocks are far below 4 GiB
    while (!ended_ && (z_.avail_in > 0 || z_.avail_out == 0)) {
        if (Clock::now() >= budget_->deadline) {
            budget_->expired = true;
            return false;
        }
        z_.next_out = reinterpret_cast<Bytef*>(block_.get());
        z_.avail_out = static_cast<uInt>(kBlock);
        int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            ended_ = true;
        else if (rc == Z_BUF_ERROR)     // no progress possible: it wants more input
            break;
        else if (rc != Z_OK)            // bad data or checksum, a preset dictionary, no memory
            return false;
        size_t made = kBlock - z_.avail_out;
        if (made > NUBO_MAX_BODY - made_) {
            budget_->too_large = true;
            return false;
        }
        made_ += made;
        if (made > 0 && !out(block_.get(), made))
            return false;
    }
    return true;
}

ContentDecoder::ContentDecoder() : budget_(new Budget) {}

ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::clear()
{
    stages_.clear();
    *budget_ = Budget{};
    coded_bytes_ = 0;
    fault_ = Fault::None;
}

bool ContentDecoder::set_up(const std::string& codings, Clock::time_point deadline)
{
    clear();
    budget_->deadline = deadline;
    std::vector<bool> gzip;         // per coding, in the order applied
    for (size_t at = 0; at <= codings.size();) {
        size_t comma = std::min(codings.find(',', at), codings.size());
        size_t b = at, e = comma;
        while (b < e && is_blank(codings[b]))
            ++b;
        while (e > b && is_blank(codings[e - 1]))
            --e;
        std::string coding = codings.substr(b, e - b);
        at = comma + 1;
        if (coding.empty() || strcasecmp(coding.c_str(), "identity") == 0)
            continue;
        bool is_gzip = strcasecmp(coding.c_str(), "gzip") == 0 ||
                       strcasecmp(coding.c_str(), "x-gzip") == 0;   // RFC 9110, 8.4.1.3
        if ((!is_gzip && strcasecmp(coding.c_str(), "deflate") != 0) ||
            gzip.size() == kMaxCodings) {
            fault_ = Fault::Unknown;
            return false;
        }
        gzip.push_back(is_gzip);
    }
    for (size_t i = gzip.size(); i-- > 0;) {
        stages_.emplace_back(new (std::nothrow) Inflater(gzip[i], budget_.get()));
        if (!stages_.back()) {
            fault_ = Fault::Invalid;
            return false;
        }
    }
    return true;
}

// Undoes the codings from `stage` on and hands what comes out to the sink.
bool ContentDecoder::decode(size_t stage, const char* bytes, size_t length, Sink sink,
                            void* user)
{
    if (stage == stages_.size()) {
        if (sink(user, bytes, length))
            return true;
        fault_ = Fault::Stopped;
        return false;
    }
    return stages_[stage]->feed(bytes, length, [=](const char* out, size_t made) {
        return decode(stage + 1, out, made, sink, user);
    });
}

bool ContentDecoder::feed(const char* bytes, size_t length, Sink sink, void* user)
{
    if (fault_ != Fault::None)
        return false;
    if (length > NUBO_MAX_BODY - coded_bytes_) {
        fault_ = Fault::TooLarge;
        return false;
    }
    coded_bytes_ += length;
    if (decode(0, bytes, length, sink, user))
        return true;
    if (fault_ == Fault::None)
        fault_ = budget_->too_large ? Fault::TooLarge
                 : budget_->expired ? Fault::Expired
                                    : Fault::Invalid;
    return false;
}

bool ContentDecoder::whole() const
{
    for (const auto& stage : stages_)
        if (!stage->whole())
            return false;
    return true;
}

}  // namespace nubo
