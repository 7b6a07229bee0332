// tests/support/test_server.h: the loopback HTTP/1.1 test server that every test starts itself.
// Canned routes and a folder of files on 127.0.0.1; records each request with its connection.
#ifndef PELARO_TEST_SERVER_H
#define PELARO_TEST_SERVER_H

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum class Transfer { Length, Chunked, Close };

/// The content coding of a route's body: none, gzip, deflate in the zlib format, or a bare
/// deflate stream (also sent as "deflate", as some servers do).
enum class Coding { Identity, Gzip, Deflate, RawDeflate };

// `in` compressed as one stream in `coding` (not Identity) into `out`; false if zlib fails.
bool compress_body(const std::string& in, Coding coding, std::string* out);

/// One canned response. Every field is public; the setters of the same names chain.
struct Route {
    std::string method;             // empty: any method
    std::string path;               // the whole target, or a prefix when it ends in '*'
    int status_code = 200;
    std::string reason;             // empty: the usual phrase for the code
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> chunks;
    int pause_ms = 0;
    int delay_ms = 0;
    int hang_ms = -1;               // -1: answers
    int64_t close_after_bytes = -1; // -1: sends the whole body
    bool reset_connection = false;  // after close_after_bytes: a TCP reset, not a close
    int drip_ms = 0;                // >0: the body goes one byte at a time, this far apart
    int64_t huge_header_bytes = -1; // -1: no padding header
    Coding coding = Coding::Identity;
    int64_t drop_tail_bytes = 0;    // the coded body loses this many bytes at its end
    int64_t flip_tail_byte = 0;     // >0: the coded body's byte this far from its end is inverted
    std::string trailing_bytes;     // sent after the coded body, as part of the body
    int64_t generate_bytes = -1;    // -1: the body is the chunks
    int64_t random_bytes = -1;      // -1: no random body
    uint64_t random_seed = 0;
    int64_t bomb_bytes = -1;        // -1: no gzip stream of zeros
    int64_t stacked_zeros = -1;     // -1: no body coded "gzip, deflate, gzip, gzip"
    Transfer transfer_mode = Transfer::Length;
    bool close_connection = false;
    std::vector<std::string> raw_pieces;

    Route() = default;
    explicit Route(std::string target) : path(std::move(target)) {}
    Route& method_is(std::string m) { method = std::move(m); return *this; }
    Route& status(int code, std::string phrase = "")
    {
        status_code = code;
        reason = std::move(phrase);
        return *this;
    }
    Route& header(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Route& body(std::string text) { chunks.push_back(std::move(text)); return *this; }
    Route& chunk(std::string text) { chunks.push_back(std::move(text)); return *this; }
    Route& pause(int ms) { pause_ms = ms; return *this; }
    Route& delay(int ms) { delay_ms = ms; return *this; }
    Route& redirect(int code, std::string location)
    {
        status_code = code;
        return header("Location", std::move(location));
    }
    Route& hang(int ms = 60000) { hang_ms = ms; return *this; }
    Route& close_after(int64_t n) { close_after_bytes = n; return *this; }
    Route& reset(int64_t n)
    {
        close_after_bytes = n;
        reset_connection = true;
        return *this;
    }
    Route& drip(int ms) { drip_ms = ms; return *this; }
    Route& huge_header(int64_t n) { huge_header_bytes = n; return *this; }
    Route& random(int64_t n, uint64_t seed)
    {
        random_bytes = n;
        random_seed = seed;
        return *this;
    }
    Route& gzip_bomb(int64_t n) { bomb_bytes = n; return *this; }
    Route& stacked_bomb(int64_t n) { stacked_zeros = n; return *this; }
    Route& gzip() { coding = Coding::Gzip; return *this; }
    Route& deflate() { coding = Coding::Deflate; return *this; }
    Route& deflate_raw() { coding = Coding::RawDeflate; return *this; }
    Route& drop_tail(int64_t n) { drop_tail_bytes = n; return *this; }
    Route& flip_tail(int64_t n) { flip_tail_byte = n; return *this; }
    Route& trailing(std::string bytes) { trailing_bytes = std::move(bytes); return *this; }
    Route& generate(int64_t n) { generate_bytes = n; return *this; }
    Route& transfer(Transfer t) { transfer_mode = t; return *this; }
    Route& close() { close_connection = true; return *this; }
    Route& raw(std::string text) { raw_pieces.push_back(std::move(text)); return *this; }
};

/// A request as the server received it.
struct RecordedRequest {
    int connection = 0;             // 1 for the first connection accepted, then 2, ...
    std::string request_line;       // "GET /a.html HTTP/1.1"
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// The first value of the named header (compared case-insensitively), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void add_route(Route route);
    void clear_routes();
    /// Adds the routes of a routes file; false with the line and the fault in err.
    bool load_routes(const std::string& file, std::string* err);
    /// Parses routes-file text into routes; false with the line and the fault in err.
    static bool parse_routes(const std::string& text, std::vector<Route>* routes,
                             std::string* err);
    /// Serves the files of dir behind the routes (before start).
    void set_root(const std::string& dir);
    /// Appends each request line to the file, flushed (before start); false if it cannot open.
    bool set_log(const std::string& file, std::string* err = nullptr);

    /// Binds 127.0.0.1 on a free port and starts serving; false with a message in err.
    bool start(std::string* err = nullptr);
    /// Ends every connection and joins every thread; a no-op when not running.
    void stop();

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT" followed by path.
    std::string url(const std::string& path) const;

    std::vector<RecordedRequest> requests() const;
    void clear_requests();
    /// Waits until at least n requests are recorded; false when timeout_ms ran out first.
    bool wait_for_requests(size_t n, int timeout_ms) const;
    int connections() const;

    /// The body that Route::generate(n) sends.
    static std::string generated_body(size_t n);
    /// The body that Route::random(n, seed) sends.
    static std::string random_body(size_t n, uint64_t seed);

    struct Shared;                  // what the connection threads share with the server

private:
    void accept_loop();

    std::shared_ptr<Shared> shared_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

#endif
