// nubo/include/nubo_limits.h: the HTTP client's time and redirect limits (C++ only).
// Tests shorten them so that a time-out is reached in well under a second or two: in-process
// tests through set_limits, and script tests through the test executable pelaro-test, which
// takes them from the environment variable PELARO_TEST_LIMITS ("CONNECT IDLE TOTAL" in
// milliseconds). The browser itself reads no such variable.
#ifndef NUBO_LIMITS_H
#define NUBO_LIMITS_H

namespace nubo {

constexpr long kConnectTimeoutMs = 15000;   // a connection that does not open in time fails
constexpr long kIdleTimeoutMs = 30000;      // a transfer that receives nothing for this long ends
constexpr long kTotalTimeoutMs = 60000;     // a whole exchange, redirects included, ends by then
constexpr int kMaxRedirects = 20;           // redirects followed in one exchange

struct Limits {
    long connect_timeout_ms = kConnectTimeoutMs;
    long idle_timeout_ms = kIdleTimeoutMs;
    int max_redirects = kMaxRedirects;
    long total_timeout_ms = kTotalTimeoutMs;
};

/// The limits that exchanges use; the defaults are the constants above.
Limits limits() noexcept;

/// Replaces the limits for every exchange that starts afterwards (all clients).
void set_limits(const Limits& limits) noexcept;

}  // namespace nubo

#endif
