// nubo/src/content_coding.h: a response body's content codings undone with zlib (gzip and
// deflate), within the body limit and the exchange's time. The HTTP client (http.cpp) feeds it
// the body as it arrives and gets the decoded body back in blocks.
#ifndef NUBO_CONTENT_CODING_H
#define NUBO_CONTENT_CODING_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nubo {

/// The blanks of an HTTP field: space and tab.
inline bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

class Inflater;

/// The decoding of one body: an inflater per coding of its Content-Encoding list, the last
/// coding applied undone first (RFC 9110, 8.4). Everything counts against NUBO_MAX_BODY: the
/// bytes as they came, and what each stage makes, the bytes that the stage after it passes
/// over after its stream's end included. Decoding stops at the deadline, which the transfer's
/// own time-out cannot reach while a block is being decoded.
class ContentDecoder {
public:
    enum class Fault {
        None,
        Unknown,    // a coding other than gzip, x-gzip, deflate and identity, or too many
        Invalid,    // a stream that is not valid, fails its check, or no memory
        TooLarge,   // past NUBO_MAX_BODY, as it came or at some stage
        Expired,    // the deadline passed while decoding
        Stopped,    // the sink answered false
    };
    /// Where decoded bytes go; false stops the decoding.
    using Sink = bool (*)(void* user, const char* bytes, size_t length);

    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    /// Drops any decoding under way and sets up one for `codings`, the Content-Encoding
    /// fields' values joined with ","; false (Fault::Unknown) for a coding it cannot undo.
    bool set_up(const std::string& codings, std::chrono::steady_clock::time_point deadline);
    /// Drops any decoding under way: nothing to undo, no fault.
    void clear();
    /// Whether there is a coding to undo (identity alone is none).
    bool active() const { return !stages_.empty(); }
    /// Decodes `length` more bytes of the body as it came, handing each decoded block to
    /// sink(user, ...); false at a fault, which fault() then names.
    bool feed(const char* bytes, size_t length, Sink sink, void* user);
    /// Whether every stream reached its end, or not one byte of the body arrived.
    bool whole() const;
    Fault fault() const { return fault_; }

    struct Budget;                  // the limits every stage checks

private:
    bool decode(size_t stage, const char* bytes, size_t length, Sink sink, void* user);

    std::vector<std::unique_ptr<Inflater>> stages_;     // in the order they are undone
    std::unique_ptr<Budget> budget_;
    size_t coded_bytes_ = 0;
    Fault fault_ = Fault::None;
};

}  // namespace nubo

#endif
