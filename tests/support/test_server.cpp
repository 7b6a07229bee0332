// tests/support/test_server.cpp: the loopback test server: a thread per connection over POSIX
// sockets, canned routes, files of a folder, and the record of every request received.
#include "test_server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

struct TestServer::Shared {
    mutable std::mutex mu;
    mutable std::condition_variable changed;
    std::vector<Route> routes;
    std::string root;
    FILE* log = nullptr;
    std::vector<RecordedRequest> requests;
    int connections = 0;
    int stop_read = -1;             // readable once the server stops: every poll watches it
    int stop_write = -1;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers;
};

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;
constexpr int kIdleMs = 30000;      // a kept-alive connection with no new request
constexpr int kIoMs = 30000;        // a peer that neither sends nor reads
constexpr size_t kBlock = 64 * 1024;
const char kLine[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\n";

enum class Wait { Ready, Timeout, Stopped };

using Shared = TestServer::Shared;

Wait wait_fd(const Shared& sh, int fd, short events, int timeout_ms)
{
    pollfd fds[2] = {{sh.stop_read, POLLIN, 0}, {fd, events, 0}};
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Rounded up, so that a wait never ends before its time.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now()).count();
        int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        int n = poll(fds, fd >= 0 ? 2 : 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[0].revents)
            return Wait::Stopped;
        if (n > 0)
            return Wait::Ready;
        if (std::chrono::steady_clock::now() >= until)
            return Wait::Timeout;
    }
}

// A pause that ends early, with false, when the server stops.
bool sleep_ms(const Shared& sh, int ms)
{
    return ms <= 0 || wait_fd(sh, -1, 0, ms) == Wait::Timeout;
}

bool iequals(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

const char* reason_for(int code)
{
    switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One accepted connection: its socket, the bytes read and not yet used, and its number.
class Connection {
public:
    Connection(Shared& sh, int fd, int number) : sh_(sh), fd_(fd), number_(number) {}
    ~Connection() { ::close(fd_); }
    void serve();

private:
    enum class Read { Ok, Closed, Failed };
    Read fill(int timeout_ms);
    Read read_head(std::string* head);
    bool read_body(RecordedRequest* req, bool* expect_continue);
    bool read_chunked_body(std::string* body);
    bool read_line(std::string* line);
    bool send_all(const char* data, size_t len);
    bool send_all(const std::string& s) { return send_all(s.data(), s.size()); }
    bool find_route(const RecordedRequest& req, Route* route);
    bool respond_route(const RecordedRequest& req, const Route& route, bool keep);
    bool send_pieces(const Route& route, const std::vector<std::string>& pieces);
    bool send_body(const Route& route, const std::vector<std::string>& pieces);
    bool send_padding(int64_t n);
    bool respond_file(const RecordedRequest& req, bool keep);
    bool respond_simple(int code, const std::string& body, bool keep);
    void hang(int ms);

    Shared& sh_;
    int fd_;
    int number_;
    std::string in_;
};

Connection::Read Connection::fill(int timeout_ms)
{
    char buf[16384];
    for (;;) {
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            in_.append(buf, static_cast<size_t>(n));
            return Read::Ok;
        }
        if (n == 0)
            return Read::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Read::Failed;
        if (wait_fd(sh_, fd_, POLLIN, timeout_ms) != Wait::Ready)
            return Read::Failed;
    }
}

// The request line and headers, without the blank line that ends them. Closed: the peer closed
// between requests.
Connection::Read Connection::read_head(std::string* head)
{
    for (;;) {
        // Blank lines before a request line are ignored (RFC 9112, section 2.2).
        while (!in_.empty() && (in_[0] == '\r' || in_[0] == '\n'))
            in_.erase(0, 1);
        size_t end = in_.find("\n\r\n");
        size_t skip = 3;
        size_t bare = in_.find("\n\n");
        if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
            end = bare;
            skip = 2;
        }
        if (end != std::string::npos) {
            *head = in_.substr(0, end + 1);
            in_.erase(0, end + skip);
            return Read::Ok;
        }
        if (in_.size() > kMaxHead)
            return Read::Failed;
        bool idle = in_.empty();
        Read r = fill(idle ? kIdleMs : kIoMs);
        if (r == Read::Closed && !idle)
            return Read::Failed;
        if (r != Read::Ok)
            return r;
    }
}

bool Connection::read_line(std::string* line)
{
    for (;;) {
        size_t lf = in_.find('\n');
        if (lf != std::string::npos) {
            *line = in_.substr(0, lf);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            in_.erase(0, lf + 1);
            return true;
        }
        if (in_.size() > kMaxHead || fill(kIoMs) != Read::Ok)
            return false;
    }
}

bool Connection::read_chunked_body(std::string* body)
{
    for (;;) {
        std::string line;
        if (!read_line(&line))
            return false;
        char* end = nullptr;
        unsigned long long size = std::strtoull(line.c_str(), &end, 16);
        if (end == line.c_str() || body->size() + size > kMaxBody)
            return false;
        if (size == 0) {
            do {                    // the trailer section, up to its blank line
                if (!read_line(&line))
                    return false;
            } while (!line.empty());
            return true;
        }
        while (in_.size() < size + 2)
            if (fill(kIoMs) != Read::Ok)
                return false;
        body->append(in_, 0, size);
        in_.erase(0, size + 2);
    }
}

bool Connection::read_body(RecordedRequest* req, bool* expect_continue)
{
    if (iequals(req->header("expect"), "100-continue") && *expect_continue) {
        if (!send_all("HTTP/1.1 100 Continue\r\n\r\n"))
            return false;
        *expect_continue = false;
    }
    if (req->header("transfer-encoding").find("chunked") != std::string::npos)
        return read_chunked_body(&req->body);
    std::string cl = req->header("content-length");
    if (cl.empty())
        return true;
    char* end = nullptr;
    unsigned long long n = std::strtoull(cl.c_str(), &end, 10);
    if (*end != '\0' || n > kMaxBody)
        return false;
    while (in_.size() < n)
        if (fill(kIoMs) != Read::Ok)
            return false;
    req->body = in_.substr(0, n);
    in_.erase(0, n);
    return true;
}

bool Connection::send_all(const char* data, size_t len)
{
    while (len > 0) {
        ssize_t n = send(fd_, data, len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_fd(sh_, fd_, POLLOUT, kIoMs) != Wait::Ready)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

bool parse_head(const std::string& head, RecordedRequest* req)
{
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    req->request_line = line;
    size_t a = line.find(' ');
    size_t b = line.rfind(' ');
    if (a == std::string::npos || a == b)
        return false;
    req->method = line.substr(0, a);
    req->target = line.substr(a + 1, b - a - 1);
    req->version = line.substr(b + 1);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        req->headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return req->version.compare(0, 5, "HTTP/") == 0;
}

void record(Shared& sh, const RecordedRequest& req)
{
    std::lock_guard<std::mutex> lock(sh.mu);
    sh.requests.push_back(req);
    if (sh.log) {
        std::fprintf(sh.log, "%s\n", req.request_line.c_str());
        std::fflush(sh.log);
    }
    sh.changed.notify_all();
}

bool route_matches(const Route& r, const RecordedRequest& req)
{
    if (!r.method.empty() && r.method != req.method)
        return false;
    if (!r.path.empty() && r.path.back() == '*')
        return req.target.compare(0, r.path.size() - 1, r.path, 0, r.path.size() - 1) == 0;
    return r.path == req.target;
}

bool Connection::find_route(const RecordedRequest& req, Route* route)
{
    std::lock_guard<std::mutex> lock(sh_.mu);
    for (const Route& r : sh_.routes) {
        if (route_matches(r, req)) {
            *route = r;
            return true;
        }
    }
    return false;
}

void Connection::hang(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || wait_fd(sh_, fd_, POLLIN, static_cast<int>(left)) != Wait::Ready)
            return;
        in_.clear();
        if (fill(0) == Read::Closed)
            return;
    }
}


// The body coded "gzip, deflate, gzip, gzip", its first gzip stream followed by n zero bytes
// before the deflate coding: the zeros are made and compressed a block at a time, so that
// gigabytes of them are never held (they come out about a thousand to one).
bool stack_codings(const std::string& in, int64_t n, std::string* out)
{
    std::string inner, zlib;
    if (!compress_body(in, Coding::Gzip, &inner))
        return false;
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    std::unique_ptr<z_stream, int (*)(z_streamp)> end(&zs, deflateEnd);
    std::vector<Bytef> zeros(kBlock), packed(kBlock);
    int64_t left = n;
    zs.next_in = reinterpret_cast<Bytef*>(&inner[0]);
    zs.avail_in = static_cast<uInt>(inner.size());
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        if (zs.avail_in == 0 && left > 0) {
            size_t take = static_cast<size_t>(std::min<int64_t>(kBlock, left));
            zs.next_in = zeros.data();
            zs.avail_in = static_cast<uInt>(take);
            left -= static_cast<int64_t>(take);
        }
        zs.next_out = packed.data();
        zs.avail_out = static_cast<uInt>(packed.size());
        rc = deflate(&zs, left > 0 || zs.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (rc == Z_STREAM_ERROR)
            return false;
        zlib.append(reinterpret_cast<const char*>(packed.data()), packed.size() - zs.avail_out);
    }
    std::string once;
    return compress_body(zlib, Coding::Gzip, &once) && compress_body(once, Coding::Gzip, out);
}

// The length of a body made as it is sent (Route::random, Route::generate); -1 for none.
int64_t streamed_length(const Route& r)
{
    return r.random_bytes >= 0 ? r.random_bytes : r.generate_bytes;
}

bool has_header(const Route& r, const char* name)
{
    for (const auto& h : r.headers)
        if (iequals(h.first, name))
            return true;
    return false;
}

bool edits_body(const Route& r)
{
    return r.stacked_zeros >= 0 || r.drop_tail_bytes > 0 || r.flip_tail_byte > 0 ||
           !r.trailing_bytes.empty();
}

// The body's pieces, with the content coding applied and the coded stream cut, damaged or
// followed by further bytes as the route says. Generated bodies are not built here.
std::vector<std::string> body_pieces(const Route& r)
{
    if (r.coding == Coding::Identity && !edits_body(r))
        return r.chunks;
    std::string joined, packed;
    for (const std::string& c : r.chunks)
        joined += c;
    if (r.stacked_zeros >= 0) {
        if (!stack_codings(joined, r.stacked_zeros, &packed))
            return {};
    } else if (r.coding == Coding::Identity) {
        packed = joined;
    } else if (!compress_body(joined, r.coding, &packed)) {
        return {};
    }
    packed.resize(packed.size() - std::min<size_t>(packed.size(), r.drop_tail_bytes));
    if (r.flip_tail_byte > 0 && static_cast<size_t>(r.flip_tail_byte) <= packed.size())
        packed[packed.size() - r.flip_tail_byte] ^= static_cast<char>(0xFF);
    packed += r.trailing_bytes;
    size_t count = std::max<size_t>(1, r.chunks.size());
    size_t each = packed.size() / count;
    std::vector<std::string> pieces;
    for (size_t i = 0; i < count; ++i) {
        size_t len = i + 1 == count ? std::string::npos : each;
        pieces.push_back(packed.substr(i * each, len));
    }
    return pieces;
}

// Writes body pieces in the route's framing, stopping after close_after bytes. False when
// the connection must close (cut short, or the peer went away).
class BodyWriter {
public:
    BodyWriter(const Route& r, std::function<bool(const char*, size_t)> send)
        : r_(r), send_(std::move(send)), budget_(r.close_after_bytes) {}

    bool piece(const char* data, size_t len)
    {
        if (len == 0)
            return true;
        bool cut = budget_ >= 0 && static_cast<int64_t>(len) > budget_;
        size_t n = cut ? static_cast<size_t>(budget_) : len;
        if (r_.transfer_mode == Transfer::Chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", len);
            if (!send_(size, std::strlen(size)))
                return false;
        }
        if (!send_(data, n))
            return false;
        if (cut)
            return false;
        if (budget_ >= 0)
            budget_ -= static_cast<int64_t>(n);
        return r_.transfer_mode != Transfer::Chunked || send_("\r\n", 2);
    }
    bool finish()
    {
        return r_.transfer_mode != Transfer::Chunked || send_("0\r\n\r\n", 5);
    }

private:
    const Route& r_;
    std::function<bool(const char*, size_t)> send_;
    int64_t budget_;
};

std::string status_line(const Route& r)
{
    std::string reason = r.reason.empty() ? reason_for(r.status_code) : r.reason;
    return "HTTP/1.1 " + std::to_string(r.status_code) + " " + reason + "\r\n";
}

// The status line and header section: the route's own fields, then the framing fields that
// the route did not give itself.
std::string response_head(const RecordedRequest& req, const Route& r, int64_t total, bool keep)
{
    std::string head = status_line(r);
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (r.transfer_mode == Transfer::Length && !has_header(r, "Content-Length"))
        head += "Content-Length: " + std::to_string(total) + "\r\n";
    if (r.transfer_mode == Transfer::Chunked && !has_header(r, "Transfer-Encoding"))
        head += "Transfer-Encoding: chunked\r\n";
    const char* coding = nullptr;   // the Content-Encoding of what is sent
    if (r.bomb_bytes >= 0)
        coding = "gzip";
    else if (streamed_length(r) >= 0)
        coding = nullptr;
    else if (r.stacked_zeros >= 0)
        coding = "gzip, deflate, gzip, gzip";
    else if (r.coding != Coding::Identity)
        coding = r.coding == Coding::Gzip ? "gzip" : "deflate";
    if (coding && !has_header(r, "Content-Encoding"))
        head += std::string("Content-Encoding: ") + coding + "\r\n";
    if (!keep && !has_header(r, "Connection"))
        head += "Connection: close\r\n";
    if (keep && req.version == "HTTP/1.0" && !has_header(r, "Connection"))
        head += "Connection: keep-alive\r\n";
    return head + "\r\n";
}

bool Connection::send_pieces(const Route& r, const std::vector<std::string>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        if ((i > 0 && !sleep_ms(sh_, r.pause_ms)) || !send_all(pieces[i]))
            return false;
    }
    return true;
}

// The bytes of Route::random: splitmix64 from the seed, eight bytes a step, low byte first.
class RandomBytes {
public:
    explicit RandomBytes(uint64_t seed) : state_(seed) {}
    void fill(char* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (left_ == 0) {
                word_ = next();
                left_ = 8;
            }
            out[i] = static_cast<char>(word_ & 0xFF);
            word_ >>= 8;
            --left_;
        }
    }

private:
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
    uint64_t word_ = 0;
    int left_ = 0;
};

// A gzip stream of n zero bytes, compressed as the peer takes it: never held whole, and no
// more of it made than the peer reads. Zeros compress about a thousand to one.
bool send_gzip_bomb(const Shared& sh, const Route& r, BodyWriter& out)
{
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_RLE) != Z_OK)
        return false;
    std::unique_ptr<z_stream, int (*)(z_streamp)> end(&zs, deflateEnd);
    std::vector<Bytef> zeros(kBlock), packed(kBlock);
    int64_t left = r.bomb_bytes;
    bool first = true;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        if (zs.avail_in == 0 && left > 0) {
            size_t n = static_cast<size_t>(std::min<int64_t>(kBlock, left));
            zs.next_in = zeros.data();
            zs.avail_in = static_cast<uInt>(n);
            left -= static_cast<int64_t>(n);
        }
        zs.next_out = packed.data();
        zs.avail_out = static_cast<uInt>(packed.size());
        rc = deflate(&zs, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (rc == Z_STREAM_ERROR)
            return false;
        size_t n = packed.size() - zs.avail_out;
        if (n == 0)
            continue;
        if ((!first && !sleep_ms(sh, r.pause_ms)) ||
            !out.piece(reinterpret_cast<const char*>(packed.data()), n))
            return false;
        first = false;
    }
    return true;
}

// Sends the body; false when the connection is to close after it (cut short, or gone).
bool Connection::send_body(const Route& r, const std::vector<std::string>& pieces)
{
    bool first = true;
    BodyWriter out(r, [this, &r, &first](const char* d, size_t n) {
        if (r.drip_ms <= 0)
            return send_all(d, n);
        for (size_t i = 0; i < n; ++i, first = false)
            if ((!first && !sleep_ms(sh_, r.drip_ms)) || !send_all(d + i, 1))
                return false;
        return true;
    });
    int64_t streamed = streamed_length(r);
    if (r.bomb_bytes >= 0) {
        if (!send_gzip_bomb(sh_, r, out))
            return false;
    } else if (streamed >= 0) {
        std::string block;
        for (size_t i = 0; i < kBlock; ++i)
            block += kLine[i % 64];
        RandomBytes random(r.random_seed);
        for (int64_t sent = 0; sent < streamed; sent += static_cast<int64_t>(kBlock)) {
            size_t n = static_cast<size_t>(std::min<int64_t>(kBlock, streamed - sent));
            if (r.random_bytes >= 0)
                random.fill(&block[0], n);
            if ((sent > 0 && !sleep_ms(sh_, r.pause_ms)) || !out.piece(block.data(), n))
                return false;
        }
    } else {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if ((i > 0 && !sleep_ms(sh_, r.pause_ms)) ||
                !out.piece(pieces[i].data(), pieces[i].size()))
                return false;
        }
    }
    // A route that closes after N bytes closes even when the body was shorter than N.
    return out.finish() && r.close_after_bytes < 0;
}

// One more header line, "X-Padding: " and n bytes of "a", ending the header section.
bool Connection::send_padding(int64_t n)
{
    std::string block(kBlock, 'a');
    if (!send_all("X-Padding: "))
        return false;
    for (int64_t sent = 0; sent < n; sent += static_cast<int64_t>(kBlock))
        if (!send_all(block.data(), static_cast<size_t>(std::min<int64_t>(kBlock, n - sent))))
            return false;
    return send_all("\r\n\r\n");
}

// Answers one request; true when the connection stays open for the next.
bool Connection::respond_route(const RecordedRequest& req, const Route& r, bool keep)
{
    if (r.bomb_bytes >= 0 && r.transfer_mode == Transfer::Length) {
        Route chunked = r;          // its length is known only once it is sent
        chunked.transfer_mode = Transfer::Chunked;
        return respond_route(req, chunked, keep);
    }
    if (!r.raw_pieces.empty()) {
        send_pieces(r, r.raw_pieces);
        return false;
    }
    if (!sleep_ms(sh_, r.delay_ms))
        return false;
    if (r.hang_ms >= 0) {
        hang(r.hang_ms);
        return false;
    }
    std::vector<std::string> pieces;
    int64_t total = streamed_length(r);
    if (total < 0) {
        pieces = body_pieces(r);
        total = 0;
        for (const std::string& p : pieces)
            total += static_cast<int64_t>(p.size());
    }
    keep = keep && !r.close_connection && r.transfer_mode != Transfer::Close;
    std::string head = response_head(req, r, total, keep);
    if (r.huge_header_bytes >= 0) {
        head.resize(head.size() - 2);           // the padding line ends the section
        if (!send_all(head) || !send_padding(r.huge_header_bytes))
            return false;
    } else if (!send_all(head)) {
        return false;
    }
    if (req.method == "HEAD")
        return keep;
    bool again = send_body(r, pieces) && keep;
    if (r.reset_connection) {       // closing now sends a reset instead of an orderly end
        linger now = {1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        return false;
    }
    return again;
}

bool Connection::respond_simple(int code, const std::string& body, bool keep)
{
    Route r;
    r.status(code).header("Content-Type", "text/plain").body(body);
    if (!keep)
        r.close();
    RecordedRequest get;
    get.method = "GET";
    return respond_route(get, r, keep);
}

const char* content_type_for(const std::string& path)
{
    static const struct { const char* ext; const char* type; } types[] = {
        {".html", "text/html"}, {".gif", "image/gif"}, {".png", "image/png"},
        {".txt", "text/plain"}, {".css", "text/css"},
    };
    for (const auto& t : types) {
        size_t n = std::strlen(t.ext);
        if (path.size() >= n && path.compare(path.size() - n, n, t.ext) == 0)
            return t.type;
    }
    return "application/octet-stream";
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The file a target names under root, or "" when it names none or one outside root.
std::string resolve_file(const std::string& root, const std::string& target)
{
    std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw[0] != '/')
        return "";
    std::string path;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
            hex_value(raw[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            i += 2;
        } else {
            path += raw[i];
        }
    }
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return "";
    std::istringstream segments(path);
    for (std::string seg; std::getline(segments, seg, '/');)
        if (seg == "..")
            return "";
    char* real_root = realpath(root.c_str(), nullptr);
    if (!real_root)
        return "";
    std::string base = real_root;
    std::free(real_root);
    std::string full = (base == "/" ? "" : base) + path;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        full += "/index.html";
    char* real = realpath(full.c_str(), nullptr);
    if (!real)
        return "";
    std::string found = real;
    std::free(real);
    std::string inside = base.back() == '/' ? base : base + "/";
    if (found.compare(0, inside.size(), inside) != 0)
        return "";
    if (stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return found;
}

bool Connection::respond_file(const RecordedRequest& req, bool keep)
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(sh_.mu);
        root = sh_.root;
    }
    std::string file = root.empty() ? "" : resolve_file(root, req.target);
    if (file.empty())
        return respond_simple(404, "not found\n", keep);
    if (req.method != "GET" && req.method != "HEAD")
        return respond_simple(405, "method not allowed\n", keep);
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return respond_simple(500, "cannot read\n", keep);
    Route r;
    r.header("Content-Type", content_type_for(file)).body(body);
    return respond_route(req, r, keep);
}

bool wants_keep_alive(const RecordedRequest& req)
{
    std::string conn = req.header("connection");
    if (req.version == "HTTP/1.0")
        return iequals(conn, "keep-alive");
    return !iequals(conn, "close");
}

void Connection::serve()
{
    for (;;) {
        std::string head;
        Read r = read_head(&head);
        if (r == Read::Closed)
            return;
        if (r == Read::Failed) {
            if (in_.size() > kMaxHead)
                respond_simple(431, "request head too large\n", false);
            return;
        }
        RecordedRequest req;
        req.connection = number_;
        if (!parse_head(head, &req)) {
            record(sh_, req);       // a malformed request line is still logged as received
            respond_simple(400, "bad request\n", false);
            return;
        }
        bool expect = true;
        bool body_ok = read_body(&req, &expect);
        record(sh_, req);
        if (!body_ok) {
            respond_simple(400, "bad request body\n", false);
            return;
        }
        bool keep = wants_keep_alive(req);
        Route route;
        bool again = find_route(req, &route) ? respond_route(req, route, keep)
                                              : respond_file(req, keep);
        if (!again)
            return;
    }
}

bool unescape(const std::string& in, std::string* out, std::string* err)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        char c = i + 1 < in.size() ? in[++i] : '\0';
        switch (c) {
        case 'r': *out += '\r'; break;
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 's': *out += ' '; break;
        case '0': *out += '\0'; break;
        case '\\': *out += '\\'; break;
        case 'x':
            if (i + 2 >= in.size() || hex_value(in[i + 1]) < 0 || hex_value(in[i + 2]) < 0) {
                *err = "\\x needs two hexadecimal digits";
                return false;
            }
            *out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
            break;
        default:
            *err = c ? std::string("unknown escape \\") + c : "backslash at the end of the line";
            return false;
        }
    }
    return true;
}

bool parse_count(const std::string& arg, int64_t max, int64_t* out)
{
    if (arg.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(arg.c_str(), &end, 10);
    if (errno || *end != '\0' || v < 0 || v > max)
        return false;
    *out = v;
    return true;
}

enum class Applied { Done, Failed, NotMine };

Applied fault(std::string* err, const std::string& why)
{
    *err = why;
    return Applied::Failed;
}

// The lines whose argument is text with escapes: header, body, chunk, raw, redirect, trailing.
Applied apply_text_line(const std::string& key, const std::string& arg, Route* r,
                        std::string* err)
{
    std::string text, name;
    int64_t code = 0;
    if (key == "header") {
        // Blanks after the colon separate; a value's own edge spaces are written as \s.
        size_t colon = arg.find(':');
        if (colon == std::string::npos || colon == 0)
            return fault(err, "header needs NAME: VALUE");
        size_t value = arg.find_first_not_of(" \t", colon + 1);
        if (!unescape(arg.substr(0, colon), &name, err) ||
            !unescape(value == std::string::npos ? "" : arg.substr(value), &text, err))
            return Applied::Failed;
        r->header(name, text);
    } else if (key == "body" || key == "chunk" || key == "raw") {
        if (!unescape(arg, &text, err))
            return Applied::Failed;
        if (key == "raw")
            r->raw(text);
        else
            r->chunk(text);
    } else if (key == "trailing") {
        if (!unescape(arg, &text, err))
            return Applied::Failed;
        r->trailing(text);
    } else if (key == "redirect") {
        size_t sp = arg.find(' ');
        if (sp == std::string::npos || !parse_count(arg.substr(0, sp), 999, &code))
            return fault(err, "redirect needs CODE LOCATION");
        if (!unescape(arg.substr(sp + 1), &text, err))
            return Applied::Failed;
        r->redirect(static_cast<int>(code), text);
    } else {
        return Applied::NotMine;
    }
    return Applied::Done;
}

// The lines whose argument is a number: status, pause, delay, hang, drip, close-after, reset,
// generate, huge-header, gzip-bomb, stacked-bomb, drop-tail, flip-tail, random.
Applied apply_count_line(const std::string& key, const std::string& arg, Route* r,
                         std::string* err)
{
    int64_t n = 0;
    if (key == "status") {
        std::string code = arg.substr(0, arg.find(' '));
        if (!parse_count(code, 999, &n) || n < 100)
            return fault(err, "status needs a code from 100 to 999");
        r->status(static_cast<int>(n), code.size() < arg.size() ? arg.substr(code.size() + 1)
                                                                : "");
    } else if (key == "pause" || key == "delay" || key == "hang" || key == "drip") {
        if (key == "hang" && arg.empty())
            n = 60000;
        else if (!parse_count(arg, INT_MAX, &n))
            return fault(err, key + " needs milliseconds");
        int ms = static_cast<int>(n);
        if (key == "pause")
            r->pause(ms);
        else if (key == "delay")
            r->delay(ms);
        else if (key == "drip")
            r->drip(ms);
        else
            r->hang(ms);
    } else if (key == "close-after" || key == "generate" || key == "reset" ||
               key == "huge-header" || key == "gzip-bomb" || key == "drop-tail" ||
               key == "flip-tail" || key == "stacked-bomb") {
        if (!parse_count(arg, INT64_MAX, &n))
            return fault(err, key + " needs a byte count");
        if (key == "generate")
            r->generate(n);
        else if (key == "reset")
            r->reset(n);
        else if (key == "huge-header")
            r->huge_header(n);
        else if (key == "gzip-bomb")
            r->gzip_bomb(n);
        else if (key == "stacked-bomb")
            r->stacked_bomb(n);
        else if (key == "drop-tail")
            r->drop_tail(n);
        else if (key == "flip-tail")
            r->flip_tail(n);
        else
            r->close_after(n);
    } else if (key == "random") {
        size_t sp = arg.find(' ');
        int64_t seed = 0;
        if (sp == std::string::npos || !parse_count(arg.substr(0, sp), INT64_MAX, &n) ||
            !parse_count(arg.substr(sp + 1), INT64_MAX, &seed))
            return fault(err, "random needs a byte count and a seed");
        r->random(n, static_cast<uint64_t>(seed));
    } else {
        return Applied::NotMine;
    }
    return Applied::Done;
}

// Applies one line to the route being described; false with a message in err.
bool apply_line(const std::string& key, const std::string& arg, Route* r, std::string* err)
{
    Applied done = apply_text_line(key, arg, r, err);
    if (done == Applied::NotMine)
        done = apply_count_line(key, arg, r, err);
    if (done != Applied::NotMine)
        return done == Applied::Done;
    if (key == "transfer" && arg == "length")
        r->transfer(Transfer::Length);
    else if (key == "transfer" && arg == "chunked")
        r->transfer(Transfer::Chunked);
    else if (key == "transfer" && arg == "close")
        r->transfer(Transfer::Close);
    else if (key == "transfer")
        return fault(err, "transfer is length, chunked or close") == Applied::Done;
    else if (key == "gzip" && arg.empty())
        r->gzip();
    else if (key == "deflate" && arg.empty())
        r->deflate();
    else if (key == "deflate-raw" && arg.empty())
        r->deflate_raw();
    else if (key == "close" && arg.empty())
        r->close();
    else
        return fault(err, "unknown line '" + key + "'") == Applied::Done;
    return true;
}

}  // namespace

// The body compressed as one stream: gzip, zlib or bare deflate.
bool compress_body(const std::string& in, Coding coding, std::string* out)
{
    int bits = coding == Coding::Gzip ? 15 + 16 : coding == Coding::Deflate ? 15 : -15;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out->resize(deflateBound(&zs, in.size()) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
    zs.avail_out = static_cast<uInt>(out->size());
    int rc = deflate(&zs, Z_FINISH);
    out->resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& h : headers)
        if (iequals(h.first, name))
            return h.second;
    return "";
}

bool RecordedRequest::has_header(const std::string& name) const
{
    for (const auto& h : headers)
        if (iequals(h.first, name))
            return true;
    return false;
}

TestServer::TestServer() : shared_(std::make_shared<Shared>()) {}

TestServer::~TestServer()
{
    stop();
    if (shared_->log)
        std::fclose(shared_->log);
}

void TestServer::add_route(Route route)
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->routes.push_back(std::move(route));
}

void TestServer::clear_routes()
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->routes.clear();
}

bool TestServer::parse_routes(const std::string& text, std::vector<Route>* routes,
                              std::string* err)
{
    std::istringstream in(text);
    std::string line;
    std::string why;
    bool in_route = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        line.erase(0, b);
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
        why.clear();
        if (key == "route") {
            std::string first = arg.substr(0, arg.find(' '));
            Route r;
            if (first.size() < arg.size()) {
                r.method = first;
                r.path = trim(arg.substr(first.size() + 1));
            } else {
                r.path = trim(arg);
            }
            if (r.path.empty() || r.path.find(' ') != std::string::npos)
                why = "route needs [METHOD] PATH";
            routes->push_back(r);
            in_route = true;
        } else if (!in_route) {
            why = "'" + key + "' before the first route";
        } else {
            apply_line(key, arg, &routes->back(), &why);
        }
        if (!why.empty()) {
            if (err)
                *err = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool TestServer::load_routes(const std::string& file, std::string* err)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (err)
            *err = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Route> routes;
    std::string why;
    if (!parse_routes(text, &routes, &why)) {
        if (err)
            *err = file + ": " + why;
        return false;
    }
    for (Route& r : routes)
        add_route(std::move(r));
    return true;
}

void TestServer::set_root(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->root = dir;
}

bool TestServer::set_log(const std::string& file, std::string* err)
{
    FILE* f = std::fopen(file.c_str(), "a");
    if (!f) {
        if (err)
            *err = "cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(shared_->mu);
    if (shared_->log)
        std::fclose(shared_->log);
    shared_->log = f;
    return true;
}

bool TestServer::start(std::string* err)
{
    if (acceptor_.joinable())
        return true;
    auto fail = [&](const char* what) {
        if (err)
            *err = std::string(what) + ": " + std::strerror(errno);
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    };
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        return fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        return fail("bind");
    if (listen(listen_fd_, 128) < 0)
        return fail("listen");
    if (getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        return fail("getsockname");
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) < 0)
        return fail("pipe");
    fcntl(listen_fd_, F_SETFL, O_NONBLOCK);
    shared_->stop_read = pipe_fds[0];
    shared_->stop_write = pipe_fds[1];
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread(&TestServer::accept_loop, this);
    return true;
}

void TestServer::accept_loop()
{
    Shared& sh = *shared_;
    for (;;) {
        if (wait_fd(sh, listen_fd_, POLLIN, 1000) == Wait::Stopped)
            return;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: wait a little rather than spin on the backlog.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED && !sleep_ms(sh, 50))
                return;
            continue;
        }
        std::lock_guard<std::mutex> lock(sh.mu);
        sh.workers.remove_if([](Shared::Worker& w) {
            if (!w.done->load())
                return false;
            w.thread.join();
            return true;
        });
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int number = ++sh.connections;
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<Shared> keep = shared_;
        sh.workers.push_back({std::thread([keep, fd, number, done] {
                                  Connection(*keep, fd, number).serve();
                                  done->store(true);
                              }),
                              done});
        sh.changed.notify_all();
    }
}

void TestServer::stop()
{
    if (!acceptor_.joinable())
        return;
    char byte = 1;
    while (write(shared_->stop_write, &byte, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
    std::list<Shared::Worker> workers;
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        workers.swap(shared_->workers);
    }
    for (Shared::Worker& w : workers)
        w.thread.join();
    ::close(listen_fd_);
    ::close(shared_->stop_read);
    ::close(shared_->stop_write);
    listen_fd_ = shared_->stop_read = shared_->stop_write = -1;
    port_ = 0;
}

std::string TestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->requests;
}

void TestServer::clear_requests()
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->requests.clear();
}

bool TestServer::wait_for_requests(size_t n, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(shared_->mu);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [&] { return shared_->requests.size() >= n; });
}

int TestServer::connections() const
{
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->connections;
}

std::string TestServer::random_body(size_t n, uint64_t seed)
{
    std::string body(n, '\0');
    RandomBytes(seed).fill(&body[0], n);
    return body;
}

std::string TestServer::generated_body(size_t n)
{
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i)
        body[i] = kLine[i % 64];
    return body;
}
