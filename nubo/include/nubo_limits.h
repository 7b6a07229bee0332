// nubo/include/nubo_limits.h: the HTTP client's time and redirect limits (C++ only).
// Tests shorten them so that a time-out is reached in well under a second or two.
#ifndef NUBO_LIMITS_H
#define NUBO_LIMITS_H

namespace nubo {

constexpr long kConnectTimeoutMs = 15000;   // a connection that does not open in time fails
constexpr long kIdleTimeoutMs = 30000;      // a transfer that receives nothing for this long ends
constexpr int kMaxRedirects = 20;           // redirects followed in one exchange

struct Limits {
    long connect_timeout_ms = kConnectTimeoutMs;
    long idle_timeout_ms = kIdleTimeoutMs;
    int max_redirects = kMaxRedirects;
};

/// The limits that exchanges use; the defaults are the constants above.
Limits limits() noexcept;

/// Replaces the limits for every exchange that starts afterwards (all clients).
void set_limits(const Limits& limits) noexcept;

}  // namespace nubo

#endif
