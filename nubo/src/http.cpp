// nubo/src/http.cpp: the HTTP client behind Nubo_Create and Nubo_Send_Request, over libcurl's
// easy interface. nubo follows redirects itself, so each response's events arrive in order, and
// undoes content codings itself (content_coding.cpp), so that a coded body that never ends fails.
#include "nubo.h"
#include "nubo_limits.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "content_coding.h"
#include "url_parts.h"

using Clock = std::chrono::steady_clock;
using nubo::is_blank;

// Everything behind a NuboClient: its location, its request, its handlers, its easy handle
// (kept for keep-alive) and the parse state of the response that is arriving.
struct NuboClientState {
    enum class Phase { StatusLine, Interim, Fields, Done };

    NuboClient pub{};               // the caller's view; its strings point into the ones below
    std::string protocol, hostname, path;
    std::string method = "GET";
    bool follow_redirects = false;
    bool busy = false;              // inside Nubo_Send_Request
    bool release_when_done = false; // released by one of its own handlers
    Nubo_Status_Handler on_status = nullptr;
    Nubo_Header_Handler on_header = nullptr;
    Nubo_Data_Handler on_data = nullptr;
    Nubo_Redirect_Handler on_redirect = nullptr;
    std::unique_ptr<CURL, void (*)(CURL*)> easy{nullptr, curl_easy_cleanup};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, curl_slist_free_all};
    char error[CURL_ERROR_SIZE] = {};

    // The response in progress.
    Phase phase = Phase::StatusLine;
    bool responded = false;         // its final status line was reported
    int status = 0;
    std::string location;
    bool field_pending = false;     // a field is held back until no continuation line follows
    std::string field_name, field_value;

    // The idle limit: the time of the last byte received.
    Clock::time_point last_activity;
    curl_off_t last_received = 0;
    long idle_ms = nubo::kIdleTimeoutMs;
    bool idle_expired = false;

    // The framing and the coding of the body, from the response's fields.
    long long content_length = -1;  // -1: no Content-Length field
    bool bad_length = false;        // a Content-Length that is no length: the framing is unknown
    std::string codings;            // the Content-Encoding fields' values, joined with ","
    bool decoding_set = false;      // the decoder is set up, at the first body bytes
    nubo::ContentDecoder decoder;   // its fault: a coding undone badly, too large, too late

    // The body limit: bytes handed on so far, after content decoding (the decoder counts a
    // coded body's bytes as they came and at each of its stages).
    size_t body_bytes = 0;
    bool body_too_large = false;

    // The exchange's end: decoding, which libcurl cannot interrupt, stops there too.
    Clock::time_point deadline;

    void publish()
    {
        pub.protocol = &protocol[0];
        pub.hostname = &hostname[0];
        pub.path = &path[0];
    }
};

namespace {

constexpr const char* kAccept = "Accept: text/html,application/xhtml+xml,*/*;q=0.8";
// The codings that nubo undoes itself (libcurl's decoders cannot tell a stream cut short).
constexpr const char* kAcceptEncoding = "Accept-Encoding: gzip, deflate";
constexpr const char* kProtocols = "http,https";

bool debug_on = false;
nubo::Limits current_limits;
std::string user_agent;             // empty: requests send no User-Agent field
bool curl_ready = false;
CURLSH* share = nullptr;            // connections, DNS and TLS sessions shared by every client

// The easy handle of the last client released, configured as every client's is, with its
// header list: the next client takes it over instead of making and configuring its own (a
// browser makes a client per page).
struct SpareHandle {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
};
SpareHandle spare;

[[gnu::format(printf, 1, 2)]] void debug(const char* format, ...)
{
    if (!debug_on)
        return;
    va_list args;
    va_start(args, format);
    std::fputs("nubo: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

bool init_library()
{
    if (curl_ready)
        return true;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return false;
    curl_ready = true;
    // Without a share every client still keeps its own connection alive.
    share = curl_share_init();
    if (share && (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) !=
                      CURLSHE_OK)) {
        curl_share_cleanup(share);
        share = nullptr;
    }
    return true;
}

bool is_http(const std::string& protocol)
{
    return strcasecmp(protocol.c_str(), "http") == 0 || strcasecmp(protocol.c_str(), "https") == 0;
}

// A method is an RFC 9110 token, so it can never break the request line.
bool valid_method(const char* method)
{
    if (!*method)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(method); *p; ++p)
        if (*p <= 0x20 || *p >= 0x7F || std::strchr("\"(),/:;<=>?@[\\]{}", *p))
            return false;
    return true;
}

std::string origin(const NuboClientState& s)
{
    std::string out = s.protocol + "://" + s.hostname;
    if (s.pub.port)
        out += ":" + std::to_string(s.pub.port);
    return out;
}

// The path as it goes out: from "/", without the fragment, with spaces and bytes outside
// printable ASCII percent-encoded, so that no path can add a line to the request.
std::string request_target(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    if (path.empty() || path[0] != '/')
        out = "/";
    size_t end = path.find('#');
    for (size_t i = 0; i < path.size() && i < end; ++i) {
        unsigned char c = path[i];
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string request_url(const NuboClientState& s)
{
    std::string scheme = strcasecmp(s.protocol.c_str(), "https") == 0 ? "https" : "http";
    std::string out = scheme + "://" + s.hostname;
    if (s.pub.port)
        out += ":" + std::to_string(s.pub.port);
    return out + request_target(s.path);
}

// A Content-Length value: 1*DIGIT (RFC 9112, 6.3), within curl_off_t; -1 for any other.
// Leading zeros are digits like any other.
long long parse_length(const std::string& value)
{
    if (value.empty())
        return -1;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || n > (LLONG_MAX - (c - '0')) / 10)
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Every Content-Length field must hold one valid length, and the same one when it is repeated;
// "20, 20" in one field is not 1*DIGIT either. Anything else leaves the body's end unknown, so
// the response is invalid and no byte of its body is handed on (RFC 9112, 6.3).
void note_length(NuboClientState* s, const std::string& value)
{
    long long n = parse_length(value);
    if (n < 0 || (s->content_length >= 0 && s->content_length != n))
        s->bad_length = true;
    s->content_length = n;
}

void flush_field(NuboClientState* s)
{
    if (!s->field_pending)
        return;
    s->field_pending = false;
    while (!s->field_value.empty() && is_blank(s->field_value.back()))
        s->field_value.pop_back();
    const char* name = s->field_name.c_str();
    if (s->location.empty() && strcasecmp(name, "Location") == 0)
        s->location = s->field_value;
    if (strcasecmp(name, "Content-Length") == 0) {
        note_length(s, s->field_value);
    } else if (strcasecmp(name, "Content-Encoding") == 0) {
        if (!s->codings.empty())
            s->codings += ',';
        s->codings += s->field_value;
    }
    if (s->on_header)
        s->on_header(&s->pub, s->field_name.c_str(), s->field_value.c_str());
}

// "HTTP/" version SP 3DIGIT ...; the code, or 0 when the line is not a status line.
int status_code(const char* p, size_t n)
{
    if (n < 5 || std::strncmp(p, "HTTP/", 5) != 0)
        return 0;
    const char* end = p + n;
    const char* q = static_cast<const char*>(std::memchr(p, ' ', n));
    if (!q || end - q < 4)
        return 0;
    int code = 0;
    for (int i = 1; i <= 3; ++i) {
        if (q[i] < '0' || q[i] > '9')
            return 0;
        code = code * 10 + (q[i] - '0');
    }
    return (end - q == 4 || q[4] == ' ') && code >= 100 ? code : 0;
}

void status_line(NuboClientState* s, const char* p, size_t n)
{
    int code = status_code(p, n);
    if (code == 0)
        return;
    if (code < 200) {               // an interim response (100 Continue) is not the answer
        s->phase = NuboClientState::Phase::Interim;
        return;
    }
    s->phase = NuboClientState::Phase::Fields;
    s->responded = true;
    s->status = code;
    debug("status %d", code);
    if (s->on_status)
        s->on_status(&s->pub, code);
}

void field_line(NuboClientState* s, const char* p, size_t n)
{
    if (n == 0) {                   // the end of the header section: later lines are trailers
        flush_field(s);
        s->phase = NuboClientState::Phase::Done;
        return;
    }
    if (is_blank(p[0])) {           // obsolete line folding joins the previous field's value
        if (s->field_pending) {
            size_t i = 0;
            while (i < n && is_blank(p[i]))
                ++i;
            s->field_value += ' ';
            s->field_value.append(p + i, n - i);
        }
        return;
    }
    const char* colon = static_cast<const char*>(std::memchr(p, ':', n));
    if (!colon)
        return;
    flush_field(s);
    size_t name_end = colon - p;
    while (name_end > 0 && is_blank(p[name_end - 1]))
        --name_end;
    if (name_end == 0)
        return;
    size_t v = colon - p + 1;
    while (v < n && is_blank(p[v]))
        ++v;
    s->field_name.assign(p, name_end);
    s->field_value.assign(p + v, n - v);
    s->field_pending = true;
}

size_t on_header_line(char* buffer, size_t size, size_t count, void* user)
{
    auto* s = static_cast<NuboClientState*>(user);
    size_t total = size * count;
    size_t n = total;
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        --n;
    s->last_activity = Clock::now();
    switch (s->phase) {
    case NuboClientState::Phase::StatusLine:
        status_line(s, buffer, n);
        break;
    case NuboClientState::Phase::Interim:
        if (n == 0)
            s->phase = NuboClientState::Phase::StatusLine;
        break;
    case NuboClientState::Phase::Fields:
        field_line(s, buffer, n);
        break;
    case NuboClientState::Phase::Done:
        break;
    }
    return s->bad_length ? 0 : total;  // any count but total makes libcurl stop
}

// Hands decoded bytes to the data handler, in pieces a handler's unsigned count can hold; false
// when they would take the body past NUBO_MAX_BODY, and then none of them is handed on.
bool hand_on(NuboClientState* s, const char* bytes, size_t total)
{
    if (total > NUBO_MAX_BODY - s->body_bytes) {
        s->body_too_large = true;
        return false;
    }
    s->body_bytes += total;
    for (size_t done = 0; s->on_data && done < total;) {
        size_t piece = total - done < UINT_MAX ? total - done : UINT_MAX;
        s->on_data(&s->pub, bytes + done, static_cast<unsigned>(piece));
        done += piece;
    }
    return true;
}

// The decoded body's way to the data handler.
bool hand_on_decoded(void* state, const char* bytes, size_t total)
{
    return hand_on(static_cast<NuboClientState*>(state), bytes, total);
}

// Hands each chunk of a body without a coding to the handler where libcurl keeps it (no copy is
// made); a coded one is decoded first, so that a small compressed body counts at its decoded
// size. A chunk that would take the body past NUBO_MAX_BODY (decoded, or as it came) is not
// handed on and ends the transfer, and so does one of a coding that cannot be undone.
size_t on_body_bytes(char* bytes, size_t size, size_t count, void* user)
{
    auto* s = static_cast<NuboClientState*>(user);
    size_t total = size * count;
    s->last_activity = Clock::now();
    flush_field(s);
    s->phase = NuboClientState::Phase::Done;
    if (s->bad_length)
        return 0;                   // any count but total makes libcurl stop
    if (!s->decoding_set) {
        s->decoding_set = true;
        if (!s->decoder.set_up(s->codings, s->deadline))
            return 0;
    }
    if (!s->decoder.active())
        return hand_on(s, bytes, total) ? total : 0;
    // A fault stays with the decoder; only the body limit stops hand_on, which notes it.
    return s->decoder.feed(bytes, total, hand_on_decoded, s) ? total : 0;
}

// Ends a transfer that has received nothing for the idle limit.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* s = static_cast<NuboClientState*>(user);
    Clock::time_point now = Clock::now();
    if (received != s->last_received) {
        s->last_received = received;
        s->last_activity = now;
    }
    if (now - s->last_activity < std::chrono::milliseconds(s->idle_ms))
        return 0;
    s->idle_expired = true;
    return 1;
}

template <typename T>
bool set(CURL* easy, CURLoption option, T value)
{
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// The options that point at a client's own state (none, for a handle put aside).
bool bind_to(CURL* e, NuboClientState* s)
{
    return set(e, CURLOPT_ERRORBUFFER, s ? s->error : nullptr) &&
           set(e, CURLOPT_HEADERDATA, s) &&
           set(e, CURLOPT_WRITEDATA, s) &&
           set(e, CURLOPT_XFERINFODATA, s);
}

// The options that stay the same for every request of every client. The per-request ones
// (address, method, time limits) are set before each transfer.
bool configure(NuboClientState* s)
{
    CURL* e = s->easy.get();
    curl_slist* list = curl_slist_append(nullptr, kAccept);
    if (!list)
        return false;
    s->headers.reset(list);
    if (!curl_slist_append(list, kAcceptEncoding))
        return false;
    return set(e, CURLOPT_PROTOCOLS_STR, kProtocols) &&
           set(e, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) &&
           set(e, CURLOPT_FOLLOWLOCATION, 0L) &&
           set(e, CURLOPT_NOSIGNAL, 1L) &&
           set(e, CURLOPT_HTTPHEADER, list) &&
           set(e, CURLOPT_HTTP_CONTENT_DECODING, 0L) &&
           set(e, CURLOPT_SSL_VERIFYPEER, 1L) &&
           set(e, CURLOPT_SSL_VERIFYHOST, 2L) &&
           set(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
           set(e, CURLOPT_HEADERFUNCTION, on_header_line) &&
           set(e, CURLOPT_WRITEFUNCTION, on_body_bytes) &&
           set(e, CURLOPT_XFERINFOFUNCTION, on_progress) &&
           set(e, CURLOPT_NOPROGRESS, 0L) &&
           (!share || set(e, CURLOPT_SHARE, share)) &&
           bind_to(e, s);
}

// A new client's easy handle: the spare one when there is one, else a new one configured.
bool give_handle(NuboClientState* s)
{
    if (spare.easy) {
        s->easy.reset(spare.easy);
        s->headers.reset(spare.headers);
        spare = SpareHandle{};
        return bind_to(s->easy.get(), s);
    }
    s->easy.reset(curl_easy_init());
    return s->easy && configure(s);
}

// Releases a client's state; its easy handle becomes the spare one, unless there is one.
void release_state(NuboClientState* s)
{
    if (!spare.easy && s->easy && s->headers && bind_to(s->easy.get(), nullptr)) {
        spare.easy = s->easy.release();
        spare.headers = s->headers.release();
    }
    delete s;
}

bool set_method(CURL* e, const std::string& method)
{
    if (method == "GET")
        return set(e, CURLOPT_HTTPGET, 1L) && set(e, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "HEAD")
        return set(e, CURLOPT_NOBODY, 1L) && set(e, CURLOPT_CUSTOMREQUEST, nullptr);
    return set(e, CURLOPT_HTTPGET, 1L) && set(e, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// One request and its response, within what is left of the exchange's time; true when the
// transfer completed.
bool perform(NuboClientState* s, const std::string& method, const nubo::Limits& limits,
             Clock::time_point deadline)
{
    s->phase = NuboClientState::Phase::StatusLine;
    s->responded = false;
    s->status = 0;
    s->location.clear();
    s->field_pending = false;
    s->last_activity = Clock::now();
    s->last_received = 0;
    s->idle_ms = limits.idle_timeout_ms;
    s->idle_expired = false;
    s->content_length = -1;
    s->bad_length = false;
    s->codings.clear();
    s->decoding_set = false;
    s->decoder.clear();
    s->body_bytes = 0;
    s->body_too_large = false;
    s->deadline = deadline;
    s->error[0] = '\0';
    // libcurl reads a time-out of 0 as none, so what is left is at least 1 ms.
    long left_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left_ms < 1)
        left_ms = 1;
    std::string url = request_url(*s);
    debug("%s %s", method.c_str(), url.c_str());
    CURL* e = s->easy.get();
    if (!set(e, CURLOPT_URL, url.c_str()) || !set_method(e, method) ||
        !set(e, CURLOPT_USERAGENT, user_agent.empty() ? nullptr : user_agent.c_str()) ||
        !set(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms) ||
        !set(e, CURLOPT_TIMEOUT_MS, left_ms)) {
        debug("request not accepted by libcurl");
        return false;
    }
    CURLcode rc = curl_easy_perform(e);
    flush_field(s);
    if (rc == CURLE_OK && !s->bad_length && s->decoder.whole())
        return true;
    using Fault = nubo::ContentDecoder::Fault;
    Fault fault = s->decoder.fault();
    if (s->bad_length)
        debug("Content-Length is not a length");
    else if (fault == Fault::Unknown || fault == Fault::Invalid)
        debug("content coding not undone: unknown, or not a valid stream");
    else if (rc == CURLE_OK)
        debug("coded body cut short: its stream did not reach its end");
    else if (s->idle_expired)
        debug("nothing received for %ld ms", limits.idle_timeout_ms);
    else if (s->body_too_large || fault == Fault::TooLarge)
        debug("body larger than %zu bytes", NUBO_MAX_BODY);
    else if (fault == Fault::Expired || (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() >= deadline))
        debug("exchange not over after %ld ms", limits.total_timeout_ms);
    else
        debug("%s", s->error[0] ? s->error : curl_easy_strerror(rc));
    return false;
}

bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the Location of the last response leads, resolved against the current location; false
// for a target that is not followed: one that is not http or https (file:, ftp:, javascript:,
// data:, ...), one with user information (the parser takes no "@" in the host), or a Location
// with a CR or LF in it, which no well-formed field value holds.
bool redirect_target(const NuboClientState& s, nubo::UrlParts* target)
{
    if (s.location.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string current = origin(s) + (s.path.empty() || s.path[0] != '/' ? "/" : "") + s.path;
    std::string resolved = nubo::resolve_reference(current, s.location);
    if (!nubo::parse_url(resolved.c_str(), target) || !is_http(target->protocol))
        return false;
    // A Location without a fragment keeps the request's own (RFC 9110, 10.2.2).
    size_t hash = s.path.find('#');
    if (target->path.find('#') == std::string::npos && hash != std::string::npos)
        target->path += s.path.substr(hash);
    return true;
}

// Follows redirects until a response is final; 0 when that response arrived whole, -1 when
// the exchange did not complete: no response, a transfer broken or cut short after its status
// line, a redirect refused or past the cap, or the whole exchange past its time.
int exchange(NuboClientState* s)
{
    nubo::Limits limits = current_limits;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.total_timeout_ms);
    std::string method = s->method;
    for (int followed = 0;; ++followed) {
        if (!perform(s, method, limits, deadline) || !s->responded)
            return -1;
        if (!s->follow_redirects || !is_redirect(s->status) || s->location.empty())
            return 0;
        if (followed >= limits.max_redirects) {
            debug("redirect not followed: more than %d", limits.max_redirects);
            return -1;
        }
        nubo::UrlParts target;
        if (!redirect_target(*s, &target)) {
            debug("redirect not followed: a refused address");
            return -1;
        }
        s->protocol = target.protocol;
        s->hostname = target.host;
        s->pub.port = target.port;
        s->path = target.path;
        s->publish();
        // 303 asks for a GET; so do 301 and 302 after a POST, as browsers do.
        if ((s->status == 303 && method != "HEAD") ||
            ((s->status == 301 || s->status == 302) && method == "POST"))
            method = "GET";
        debug("redirect %d to %s%s", s->status, origin(*s).c_str(), s->path.c_str());
        if (s->on_redirect)
            s->on_redirect(&s->pub);
        if (s->release_when_done)   // nobody wants the rest of the exchange
            return 0;
    }
}

}  // namespace

namespace nubo {

Limits limits() noexcept
{
    return current_limits;
}

void set_limits(const Limits& limits) noexcept
{
    current_limits = limits;
}

}  // namespace nubo

extern "C" void Nubo_Do_Debug(int on) noexcept
{
    debug_on = on != 0;
}

// A field value with a control character could add a line to the request.
extern "C" int Nubo_Set_User_Agent(const char* agent) noexcept
{
    if (agent)
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(agent); *p; ++p)
            if ((*p < 0x20 && *p != '\t') || *p == 0x7F)
                return -1;
    user_agent = agent ? agent : "";
    return 0;
}

// libcurl, and with it the TLS library, starts with the first client (init_library): a
// program whose first page needs no network does not pay for it before its window is up.
extern "C" int Nubo_Library_Init(void) noexcept
{
    return 0;
}

// The client is the library's; the caller releases it with Nubo_Free_Client.
extern "C" NuboClient* Nubo_Create(const char* protocol, const char* host, int port) noexcept
{
    if (!protocol || !host || port < 0 || port > 65535 || !is_http(protocol) || !init_library())
        return nullptr;
    // The host must be one host name or address and nothing more.
    std::string location = std::string(protocol) + "://" + host;
    if (port)
        location += ":" + std::to_string(port);
    nubo::UrlParts parts;
    if (!nubo::parse_url((location + "/").c_str(), &parts) || parts.host != host)
        return nullptr;
    std::unique_ptr<NuboClientState> s(new (std::nothrow) NuboClientState);
    if (!s)
        return nullptr;
    if (!give_handle(s.get()))
        return nullptr;
    s->protocol = protocol;
    s->hostname = host;
    s->path = "/";
    s->pub.port = port;
    s->pub.state = s.get();
    s->publish();
    return &s.release()->pub;
}

// A client released by its own handler lives on until its exchange has unwound.
extern "C" void Nubo_Free_Client(NuboClient* client) noexcept
{
    if (!client)
        return;
    if (client->state->busy)
        client->state->release_when_done = true;
    else
        release_state(client->state);
}

extern "C" int Nubo_On(NuboClient* client, const char* event, Nubo_Handler handler) noexcept
{
    if (!client || !event)
        return -1;
    NuboClientState* s = client->state;
    if (std::strcmp(event, "status") == 0)
        s->on_status = reinterpret_cast<Nubo_Status_Handler>(handler);
    else if (std::strcmp(event, "header") == 0)
        s->on_header = reinterpret_cast<Nubo_Header_Handler>(handler);
    else if (std::strcmp(event, "data") == 0)
        s->on_data = reinterpret_cast<Nubo_Data_Handler>(handler);
    else if (std::strcmp(event, "redirect") == 0)
        s->on_redirect = reinterpret_cast<Nubo_Redirect_Handler>(handler);
    else
        return -1;
    return 0;
}

extern "C" int Nubo_HTTP_Enable_Redirect(NuboClient* client) noexcept
{
    if (!client)
        return -1;
    client->state->follow_redirects = true;
    return 0;
}

extern "C" int Nubo_Set_Method(NuboClient* client, const char* method) noexcept
{
    if (!client || !method || !valid_method(method))
        return -1;
    client->state->method = method;
    return 0;
}

extern "C" int Nubo_Set_Path(NuboClient* client, const char* path) noexcept
{
    if (!client || !path)
        return -1;
    client->state->path = path;
    client->state->publish();
    return 0;
}

// A handler cannot start a second exchange on the client whose exchange is calling it.
extern "C" int Nubo_Send_Request(NuboClient* client) noexcept
{
    if (!client || client->state->busy)
        return -1;
    NuboClientState* s = client->state;
    s->busy = true;
    int result = exchange(s);
    s->busy = false;
    if (s->release_when_done)
        release_state(s);
    return result;
}
