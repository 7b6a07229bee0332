// tests/support/test_server_test.cpp: the test server itself, through raw sockets, so that a
// fault in it never shows up as a mysterious client failure.
#include "test_server.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback_address(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void send_text(int fd, const std::string& text)
{
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
}

// Reads what arrives until the peer closes, or `limit` bytes, or 5 s pass.
std::string read_until_close(int fd, size_t limit = SIZE_MAX)
{
    std::string got;
    char buf[65536];
    auto until = Clock::now() + std::chrono::seconds(5);
    while (got.size() < limit && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// True when the peer closed the connection within 5 s.
bool peer_closed(int fd)
{
    char c;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1 && recv(fd, &c, 1, 0) == 0;
}

struct Response {
    std::string head;   // status line and headers, with their CRLFs
    std::string body;
};

// Reads exactly one Content-Length response from a kept-alive connection.
Response read_response(int fd)
{
    Response r;
    std::string got;
    char buf[4096];
    auto until = Clock::now() + std::chrono::seconds(5);
    size_t end = std::string::npos;
    size_t want = 0;
    while (Clock::now() < until) {
        if (end == std::string::npos && (end = got.find("\r\n\r\n")) != std::string::npos) {
            r.head = got.substr(0, end + 2);
            size_t cl = r.head.find("Content-Length: ");
            want = cl == std::string::npos ? 0 : std::strtoul(r.head.c_str() + cl + 16,
                                                              nullptr, 10);
        }
        if (end != std::string::npos && got.size() >= end + 4 + want) {
            r.body = got.substr(end + 4, want);
            return r;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    r.head = got;
    return r;
}

// One request on a new connection, read to the server's close.
std::string round_trip(int port, const std::string& request)
{
    int fd = connect_to(port);
    EXPECT_GE(fd, 0);
    send_text(fd, request);
    std::string got = read_until_close(fd);
    close(fd);
    return got;
}

std::string get_close(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

std::string body_of(const std::string& response)
{
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

// What one compressed stream decodes to (bits: 15 + 16 gzip, 15 zlib, -15 bare deflate), or
// "<error>" when it is broken or does not reach its end.
std::string inflated(const std::string& in, int bits)
{
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, bits), Z_OK);
    std::string out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<error>";
}

std::string gunzip(const std::string& in)
{
    return inflated(in, 15 + 16);
}

class ServerTest : public testing::Test {
protected:
    void start()
    {
        std::string err;
        ASSERT_TRUE(server.start(&err)) << err;
    }
    TestServer server;
};

TEST(RoutesFile, LinesSetTheRoute)
{
    std::vector<Route> routes;
    std::string err;
    const char* text =
        "# comment\n"
        "\n"
        "route /a\n"
        "  status 404 Gone Away\n"
        "header Content-Type:  text/html; charset=utf-8\n"
        "header X\\x41: \\sedges\\s\n"
        "chunk a\\r\\n\\tb\\sc\\\\\\x00\\xFf\\0\n"
        "chunk \n"
        "pause 20\r\n"
        "delay 5\n"
        "close-after 3\n"
        "transfer chunked\n"
        "gzip\n"
        "close\n"
        "route POST /b*\n"
        "redirect 307 /x?y=\\s\n"
        "hang\n"
        "route /g\n"
        "generate 1000\n"
        "transfer close\n"
        "raw HTTP/1.0 200 OK\\r\\n\\r\\n\n"
        "route /h\n"
        "reset 5\n"
        "drip 10\n"
        "huge-header 100\n"
        "random 50 7\n"
        "gzip-bomb 1000\n"
        "route /c\n"
        "deflate-raw\n"
        "drop-tail 8\n"
        "flip-tail 2\n"
        "trailing \\x1F\\sjunk\n"
        "stacked-bomb 2000\n"
        "route /d\n"
        "gzip\n"
        "deflate\n";
    ASSERT_TRUE(TestServer::parse_routes(text, &routes, &err)) << err;
    ASSERT_EQ(routes.size(), 6u);
    const Route& a = routes[0];
    EXPECT_EQ(a.method, "");
    EXPECT_EQ(a.path, "/a");
    EXPECT_EQ(a.status_code, 404);
    EXPECT_EQ(a.reason, "Gone Away");
    ASSERT_EQ(a.headers.size(), 2u);
    EXPECT_EQ(a.headers[0].first, "Content-Type");
    EXPECT_EQ(a.headers[0].second, "text/html; charset=utf-8");
    EXPECT_EQ(a.headers[1].first, "XA");
    EXPECT_EQ(a.headers[1].second, " edges ");
    ASSERT_EQ(a.chunks.size(), 2u);
    EXPECT_EQ(a.chunks[0], std::string("a\r\n\tb c\\\0\xff\0", 11));
    EXPECT_EQ(a.chunks[1], "");
    EXPECT_EQ(a.pause_ms, 20);
    EXPECT_EQ(a.delay_ms, 5);
    EXPECT_EQ(a.close_after_bytes, 3);
    EXPECT_EQ(a.transfer_mode, Transfer::Chunked);
    EXPECT_EQ(a.coding, Coding::Gzip);
    EXPECT_TRUE(a.close_connection);
    const Route& b = routes[1];
    EXPECT_EQ(b.method, "POST");
    EXPECT_EQ(b.path, "/b*");
    EXPECT_EQ(b.status_code, 307);
    ASSERT_EQ(b.headers.size(), 1u);
    EXPECT_EQ(b.headers[0].first, "Location");
    EXPECT_EQ(b.headers[0].second, "/x?y= ");
    EXPECT_EQ(b.hang_ms, 60000);
    EXPECT_EQ(routes[2].generate_bytes, 1000);
    EXPECT_EQ(routes[2].transfer_mode, Transfer::Close);
    ASSERT_EQ(routes[2].raw_pieces.size(), 1u);
    EXPECT_EQ(routes[2].raw_pieces[0], "HTTP/1.0 200 OK\r\n\r\n");
    const Route& h = routes[3];
    EXPECT_EQ(h.close_after_bytes, 5);
    EXPECT_TRUE(h.reset_connection);
    EXPECT_FALSE(routes[0].reset_connection);
    EXPECT_EQ(h.drip_ms, 10);
    EXPECT_EQ(h.huge_header_bytes, 100);
    EXPECT_EQ(h.random_bytes, 50);
    EXPECT_EQ(h.random_seed, 7u);
    EXPECT_EQ(h.bomb_bytes, 1000);
    EXPECT_EQ(h.coding, Coding::Identity);
    const Route& c = routes[4];
    EXPECT_EQ(c.coding, Coding::RawDeflate);
    EXPECT_EQ(c.drop_tail_bytes, 8);
    EXPECT_EQ(c.flip_tail_byte, 2);
    EXPECT_EQ(c.trailing_bytes, "\x1F junk");
    EXPECT_EQ(c.stacked_zeros, 2000);
    EXPECT_EQ(routes[3].stacked_zeros, -1);
    EXPECT_EQ(routes[5].coding, Coding::Deflate);     // the last coding line wins
}

TEST(RoutesFile, FaultsNameTheLine)
{
    const struct { const char* text; const char* want; } cases[] = {
        {"status 200\n", "line 1: 'status' before the first route"},
        {"route /a\nbody a\\qb\n", "line 2: unknown escape \\q"},
        {"route /a\nbody a\\x4\n", "line 2: \\x needs two hexadecimal digits"},
        {"route /a\nbody a\\\n", "line 2: backslash at the end of the line"},
        {"route /a\n\nstatus 42\n", "line 3: status needs a code from 100 to 999"},
        {"route /a\npause soon\n", "line 2: pause needs milliseconds"},
        {"route /a\nheader NoColon\n", "line 2: header needs NAME: VALUE"},
        {"route /a\ngenerate -1\n", "line 2: generate needs a byte count"},
        {"route /a\ntransfer gzip\n", "line 2: transfer is length, chunked or close"},
        {"route /a\nredirect 301\n", "line 2: redirect needs CODE LOCATION"},
        {"route\n", "line 1: route needs [METHOD] PATH"},
        {"route /a\nbogus 1\n", "line 2: unknown line 'bogus'"},
        {"route /a\ngzip now\n", "line 2: unknown line 'gzip'"},
        {"route /a\nrandom 5\n", "line 2: random needs a byte count and a seed"},
        {"route /a\nreset\n", "line 2: reset needs a byte count"},
        {"route /a\ndrip fast\n", "line 2: drip needs milliseconds"},
        {"route /a\ndrop-tail\n", "line 2: drop-tail needs a byte count"},
        {"route /a\nflip-tail -1\n", "line 2: flip-tail needs a byte count"},
        {"route /a\ntrailing \\y\n", "line 2: unknown escape \\y"},
        {"route /a\ndeflate 9\n", "line 2: unknown line 'deflate'"},
    };
    for (const auto& c : cases) {
        std::vector<Route> routes;
        std::string err;
        EXPECT_FALSE(TestServer::parse_routes(c.text, &routes, &err)) << c.text;
        EXPECT_EQ(err, c.want) << "routes: " << c.text;
    }
}

TEST_F(ServerTest, RecordsRequestsAndKeepsConnectionsAlive)
{
    server.add_route(Route("/a").header("Content-Type", "text/plain").body("hello"));
    server.add_route(Route("/p*").method_is("POST").status(201).body("made"));
    start();
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    send_text(fd, "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Two:  spaced value \r\n\r\n");
    Response r1 = read_response(fd);
    EXPECT_EQ(r1.head, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n");
    EXPECT_EQ(r1.body, "hello");
    send_text(fd, "POST /p/q?x HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nabcd");
    Response r2 = read_response(fd);
    EXPECT_EQ(r2.head.substr(0, 21), "HTTP/1.1 201 Created\r");
    EXPECT_EQ(r2.body, "made");
    send_text(fd, "GET /p/q HTTP/1.1\r\nHost: h\r\n\r\n");    // the route is POST only
    EXPECT_EQ(read_response(fd).head.substr(0, 22), "HTTP/1.1 404 Not Found");
    close(fd);
    EXPECT_EQ(round_trip(server.port(), get_close("/a")).find("Connection: close\r\n") !=
                  std::string::npos, true);

    ASSERT_TRUE(server.wait_for_requests(4, 5000));
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].request_line, "GET /a HTTP/1.1");
    EXPECT_EQ(got[0].header("x-two"), "spaced value");
    EXPECT_EQ(got[0].header("HOST"), "127.0.0.1");
    EXPECT_FALSE(got[0].has_header("Content-Length"));
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].target, "/p/q?x");
    EXPECT_EQ(got[1].body, "abcd");
    EXPECT_EQ(got[2].connection, 1);
    EXPECT_EQ(got[0].connection, 1);
    EXPECT_EQ(got[3].connection, 2);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(ServerTest, ClosesWhenAskedOrForHttp10)
{
    server.add_route(Route("/a").body("x"));
    server.add_route(Route("/c").body("x").close());
    start();
    const char* requests[] = {
        "GET /a HTTP/1.1\r\nConnection: close\r\n\r\n",
        "GET /a HTTP/1.0\r\n\r\n",
        "GET /c HTTP/1.1\r\n\r\n",
    };
    for (const char* req : requests) {
        int fd = connect_to(server.port());
        send_text(fd, req);
        EXPECT_NE(read_response(fd).head.find("Connection: close"), std::string::npos) << req;
        EXPECT_TRUE(peer_closed(fd)) << req;
        close(fd);
    }
}

TEST_F(ServerTest, SendsChunksInOrderInEachFraming)
{
    server.add_route(Route("/len").chunk("hello").chunk("").chunk("world!!").pause(30));
    server.add_route(Route("/te").chunk("hello").chunk("").chunk("world!!")
                         .transfer(Transfer::Chunked));
    server.add_route(Route("/eof").chunk("hello").chunk("world!!").transfer(Transfer::Close));
    start();
    auto t0 = Clock::now();
    std::string len = round_trip(server.port(), get_close("/len"));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(60));  // two pauses, never fewer
    EXPECT_NE(len.find("Content-Length: 12\r\n"), std::string::npos);
    EXPECT_EQ(body_of(len), "helloworld!!");
    std::string te = round_trip(server.port(), get_close("/te"));
    EXPECT_NE(te.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(te.find("Content-Length"), std::string::npos);
    EXPECT_EQ(body_of(te), "5\r\nhello\r\n7\r\nworld!!\r\n0\r\n\r\n");
    std::string eof = round_trip(server.port(), "GET /eof HTTP/1.1\r\n\r\n");
    EXPECT_EQ(eof.find("Content-Length"), std::string::npos);
    EXPECT_EQ(body_of(eof), "helloworld!!");
}

TEST_F(ServerTest, RedirectsHeadAndRaw)
{
    server.add_route(Route("/old").redirect(301, "/new").body("moved"));
    server.add_route(Route("/raw").raw("HTTP/1.1 200 OK\r\n").raw("Content-Length: 99\r\n\r\nab"));
    start();
    EXPECT_EQ(round_trip(server.port(), get_close("/old")),
              "HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nContent-Length: 5\r\n"
              "Connection: close\r\n\r\nmoved");
    EXPECT_EQ(round_trip(server.port(), "HEAD /old HTTP/1.1\r\nConnection: close\r\n\r\n"),
              "HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nContent-Length: 5\r\n"
              "Connection: close\r\n\r\n");
    EXPECT_EQ(round_trip(server.port(), "GET /raw HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nab");
}

TEST_F(ServerTest, CloseAfterCutsTheBody)
{
    server.add_route(Route("/cut").body("0123456789").close_after(4));
    server.add_route(Route("/cutte").chunk("0123").chunk("456789").close_after(6)
                         .transfer(Transfer::Chunked));
    server.add_route(Route("/cutgen").generate(1 << 20).close_after(100000));
    server.add_route(Route("/whole").body("0123").close_after(10));
    start();
    int fd = connect_to(server.port());
    send_text(fd, "GET /whole HTTP/1.1\r\n\r\n");
    EXPECT_EQ(read_response(fd).body, "0123");
    EXPECT_TRUE(peer_closed(fd));                  // closes though the body was shorter
    close(fd);
    std::string cut = round_trip(server.port(), "GET /cut HTTP/1.1\r\n\r\n");
    EXPECT_NE(cut.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(body_of(cut), "0123");
    EXPECT_EQ(body_of(round_trip(server.port(), "GET /cutte HTTP/1.1\r\n\r\n")),
              "4\r\n0123\r\n6\r\n45");
    EXPECT_EQ(body_of(round_trip(server.port(), "GET /cutgen HTTP/1.1\r\n\r\n")),
              TestServer::generated_body(100000));
}

TEST_F(ServerTest, GzipAndGeneratedBodies)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    server.add_route(Route("/z").chunk(text.substr(0, 5000)).chunk(text.substr(5000)).gzip()
                         .transfer(Transfer::Chunked));
    server.add_route(Route("/z1").body(text).gzip());
    server.add_route(Route("/gen").generate(300000));
    start();
    std::string z1 = round_trip(server.port(), get_close("/z1"));
    EXPECT_NE(z1.find("Content-Encoding: gzip\r\n"), std::string::npos);
    EXPECT_EQ(gunzip(body_of(z1)), text);
    // Two compressed pieces, each an HTTP chunk: unframe and inflate the joined bytes.
    std::string framed = body_of(round_trip(server.port(), get_close("/z")));
    std::string packed;
    int pieces = 0;
    for (size_t pos = 0; pos < framed.size();) {
        size_t eol = framed.find("\r\n", pos);
        ASSERT_NE(eol, std::string::npos);
        size_t size = std::strtoul(framed.c_str() + pos, nullptr, 16);
        if (size == 0)
            break;
        packed += framed.substr(eol + 2, size);
        pos = eol + 2 + size + 2;
        ++pieces;
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(gunzip(packed), text);
    std::string gen = round_trip(server.port(), get_close("/gen"));
    EXPECT_NE(gen.find("Content-Length: 300000\r\n"), std::string::npos);
    EXPECT_EQ(body_of(gen), TestServer::generated_body(300000));
    EXPECT_EQ(TestServer::generated_body(65).substr(62), ":\na");
}

// The codings as sent, and the coded stream cut, damaged or followed by more bytes; the
// framing announces what is sent.
TEST_F(ServerTest, CodedBodiesAreSentWholeCutDamagedOrFollowed)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    server.add_route(Route("/gzip").body(text).gzip());
    server.add_route(Route("/zlib").body(text).deflate());
    server.add_route(Route("/bare").body(text).deflate_raw());
    server.add_route(Route("/drop").body(text).gzip().drop_tail(8));
    server.add_route(Route("/flip").body(text).gzip().flip_tail(4));
    server.add_route(Route("/after").chunk(text).chunk("").gzip().trailing("junk"));
    server.add_route(Route("/plain").chunk("ab").chunk("cd").drop_tail(1).trailing("!"));
    start();
    std::string gzip = round_trip(server.port(), get_close("/gzip"));
    EXPECT_NE(gzip.find("Content-Encoding: gzip\r\n"), std::string::npos);
    std::string packed = body_of(gzip);
    EXPECT_EQ(gunzip(packed), text);
    std::string zlib = round_trip(server.port(), get_close("/zlib"));
    std::string bare = round_trip(server.port(), get_close("/bare"));
    EXPECT_NE(zlib.find("Content-Encoding: deflate\r\n"), std::string::npos);
    EXPECT_NE(bare.find("Content-Encoding: deflate\r\n"), std::string::npos);
    EXPECT_EQ(inflated(body_of(zlib), 15), text);
    EXPECT_EQ(inflated(body_of(bare), -15), text);
    EXPECT_EQ(inflated(body_of(bare), 15), "<error>");     // no zlib header

    std::string drop = round_trip(server.port(), get_close("/drop"));
    EXPECT_NE(drop.find("Content-Length: " + std::to_string(packed.size() - 8) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(body_of(drop), packed.substr(0, packed.size() - 8));
    std::string flipped = packed;
    flipped[flipped.size() - 4] = static_cast<char>(~flipped[flipped.size() - 4]);
    EXPECT_EQ(body_of(round_trip(server.port(), get_close("/flip"))), flipped);
    EXPECT_EQ(gunzip(flipped), "<error>");
    EXPECT_EQ(body_of(round_trip(server.port(), get_close("/after"))), packed + "junk");
    std::string plain = round_trip(server.port(), get_close("/plain"));
    EXPECT_EQ(plain.find("Content-Encoding"), std::string::npos);
    EXPECT_EQ(body_of(plain), "abc!");
}

// The bytes of a chunked body, unframed.
std::string unchunk(const std::string& framed)
{
    std::string out;
    for (size_t pos = 0; pos < framed.size();) {
        size_t eol = framed.find("\r\n", pos);
        if (eol == std::string::npos)
            return out + "<bad framing>";
        size_t size = std::strtoul(framed.c_str() + pos, nullptr, 16);
        if (size == 0)
            break;
        out += framed.substr(eol + 2, size);
        pos = eol + 2 + size + 2;
    }
    return out;
}

TEST_F(ServerTest, HostileBodies)
{
    server.add_route(Route("/drip").body("dripped").drip(5));
    server.add_route(Route("/dripte").body("dripped").drip(5).transfer(Transfer::Chunked));
    server.add_route(Route("/huge").huge_header(300000).body("after"));
    server.add_route(Route("/random").random(100000, 42).header("Content-Type", "text/html"));
    start();
    EXPECT_EQ(body_of(round_trip(server.port(), get_close("/drip"))), "dripped");
    EXPECT_EQ(unchunk(body_of(round_trip(server.port(), get_close("/dripte")))), "dripped");

    std::string huge = round_trip(server.port(), get_close("/huge"));
    std::string line = "\r\nX-Padding: " + std::string(300000, 'a') + "\r\n";
    EXPECT_NE(huge.find(line), std::string::npos);
    EXPECT_EQ(body_of(huge), "after");
    EXPECT_NE(huge.find("Content-Length: 5\r\n"), std::string::npos);

    std::string random = round_trip(server.port(), get_close("/random"));
    EXPECT_NE(random.find("Content-Length: 100000\r\n"), std::string::npos);
    EXPECT_EQ(body_of(random), TestServer::random_body(100000, 42));
    EXPECT_NE(TestServer::random_body(64, 42), TestServer::random_body(64, 43));
    // splitmix64's first word from seed 0 is 0xE220A8397B1DCDAF, low byte first.
    EXPECT_EQ(TestServer::random_body(8, 0), "\xAF\xCD\x1D\x7B\x39\xA8\x20\xE2");
}

TEST_F(ServerTest, ResetCutsTheBodyWithAReset)
{
    server.add_route(Route("/reset").body("0123456789").reset(4));
    start();
    int fd = connect_to(server.port());
    send_text(fd, get_close("/reset"));
    std::string got;
    char buf[4096];
    ssize_t n = 0;
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        if ((n = recv(fd, buf, sizeof buf, 0)) <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    int error = errno;
    close(fd);
    EXPECT_EQ(body_of(got), "0123");
    EXPECT_NE(got.find("Content-Length: 10\r\n"), std::string::npos);
    ASSERT_EQ(n, -1);
    EXPECT_EQ(error, ECONNRESET);
}

// Inflates a gzip stream without holding what it decodes; the count of bytes, or -1 when a
// byte is not zero or the stream is broken.
long long inflated_zeros(const std::string& packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return -1;
    std::string out(1 << 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    long long total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
        zs.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        size_t n = out.size() - zs.avail_out;
        if (out.find_first_not_of('\0') < n)
            rc = Z_DATA_ERROR;
        total += static_cast<long long>(n);
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? total : -1;
}

TEST_F(ServerTest, GzipBombIsMadeAsItIsSent)
{
    const long long size = 50LL << 20;
    server.add_route(Route("/bomb").gzip_bomb(size));
    server.add_route(Route("/bombeof").gzip_bomb(1000).transfer(Transfer::Close));
    start();
    std::string bomb = round_trip(server.port(), get_close("/bomb"));
    EXPECT_NE(bomb.find("Content-Encoding: gzip\r\n"), std::string::npos);
    EXPECT_NE(bomb.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    std::string packed = unchunk(body_of(bomb));
    EXPECT_LT(packed.size(), static_cast<size_t>(size / 500));
    EXPECT_EQ(inflated_zeros(packed), size);
    std::string eof = round_trip(server.port(), get_close("/bombeof"));
    EXPECT_EQ(eof.find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(inflated_zeros(body_of(eof)), 1000);
}

TEST_F(ServerTest, HangingConnectionDoesNotHoldUpOthersOrStop)
{
    server.add_route(Route("/stuck").hang(60000));
    server.add_route(Route("/late").delay(100).body("late"));
    server.add_route(Route("/fine").body("fine"));
    start();
    int stuck = connect_to(server.port());
    send_text(stuck, "GET /stuck HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(server.wait_for_requests(1, 5000));
    auto t0 = Clock::now();
    EXPECT_EQ(body_of(round_trip(server.port(), get_close("/late"))), "late");
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(body_of(round_trip(server.port(), get_close("/fine"))), "fine");
    // The hung request got no answer, and stopping ends it.
    pollfd p{stuck, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    server.stop();
    EXPECT_TRUE(peer_closed(stuck));
    close(stuck);
}

TEST_F(ServerTest, ShortHangEndsByItself)
{
    server.add_route(Route("/stuck").hang(50));
    start();
    EXPECT_EQ(round_trip(server.port(), "GET /stuck HTTP/1.1\r\n\r\n"), "");
}

TEST_F(ServerTest, MalformedRequestsGet400)
{
    start();
    const char* requests[] = {
        "NONSENSE\r\n\r\n",
        "GET / HTTP/1.1\r\nno colon here\r\n\r\n",
        "GET / FTP/1.0\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 4x\r\n\r\n",
    };
    for (const char* req : requests)
        EXPECT_EQ(round_trip(server.port(), req).substr(0, 24), "HTTP/1.1 400 Bad Request") << req;
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests()[0].request_line, "NONSENSE");
}

TEST_F(ServerTest, ChunkedRequestBodyAndContinue)
{
    server.add_route(Route("/up").body("ok"));
    start();
    std::string got = round_trip(server.port(),
        "POST /up HTTP/1.1\r\nExpect: 100-continue\r\nConnection: close\r\n"
        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ(got.substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(body_of(got.substr(25)), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "abcde");
}

class FilesTest : public ServerTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelaro-testserver-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        root = base + "/root";
        mkdir(root.c_str(), 0755);
        mkdir((root + "/dir").c_str(), 0755);
        write_file(root + "/index.html", "<p>home</p>");
        write_file(root + "/dir/index.html", "<p>dir</p>");
        write_file(root + "/a b.txt", "spaced");
        write_file(root + "/s.css", "p{}");
        write_file(root + "/i.gif", "GIF89a");
        write_file(root + "/i.png", "\x89PNG");
        write_file(root + "/x.bin", "bin");
        write_file(base + "/secret.txt", "secret");
        ASSERT_EQ(symlink((base + "/secret.txt").c_str(), (root + "/link.txt").c_str()), 0);
        server.set_root(root);
        server.add_route(Route("/s.css").body("routed"));
    }
    void TearDown() override
    {
        server.stop();
        std::string cmd = "rm -rf '" + base + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    static void write_file(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string base, root;
};

TEST_F(FilesTest, ServesTheFolderAndNothingOutsideIt)
{
    start();
    const struct { const char* target; const char* type; const char* body; } cases[] = {
        {"/", "text/html", "<p>home</p>"},
        {"/index.html?q=1", "text/html", "<p>home</p>"},
        {"/dir", "text/html", "<p>dir</p>"},
        {"/dir/", "text/html", "<p>dir</p>"},
        {"/a%20b.txt", "text/plain", "spaced"},
        {"/i.gif", "image/gif", "GIF89a"},
        {"/i.png", "image/png", "\x89PNG"},
        {"/x.bin", "application/octet-stream", "bin"},
        {"/s.css", nullptr, "routed"},                  // a route wins over the file
        {"/../secret.txt", "text/plain", "not found\n"},
        {"/dir/../../secret.txt", "text/plain", "not found\n"},
        {"/%2e%2e/secret.txt", "text/plain", "not found\n"},
        {"/link.txt", "text/plain", "not found\n"},     // a symbolic link out of the folder
        {"/missing.html", "text/plain", "not found\n"},
        {"/dir/index.html%00.txt", "text/plain", "not found\n"},
        {"secret.txt", "text/plain", "not found\n"},
    };
    for (const auto& c : cases) {
        std::string got = round_trip(server.port(), get_close(c.target));
        EXPECT_EQ(body_of(got), c.body) << c.target;
        if (c.type) {
            EXPECT_NE(got.find(std::string("Content-Type: ") + c.type + "\r\n"),
                      std::string::npos) << c.target << "\n" << got;
        }
    }
    std::string post =
        round_trip(server.port(), "POST /index.html HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(post.substr(0, 31), "HTTP/1.1 405 Method Not Allowed");
}

// The program, as the script tests start it: through pipes, stopped by closing its input.
TEST(Program, PrintsPortLogsAndStopsAtEndOfInput)
{
    char dir[] = "/tmp/pelaro-testserver-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string routes = std::string(dir) + "/routes";
    std::string log = std::string(dir) + "/log";
    std::ofstream(routes) << "route /a\nbody from\\sfile\nroute /stuck\nhang\n";
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(PELARO_TESTSERVER_PROGRAM, PELARO_TESTSERVER_PROGRAM, "--routes", routes.c_str(),
              "--log", log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char buf[32] = {};
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    ASSERT_GT(n, 1);
    ASSERT_EQ(buf[n - 1], '\n');
    int port = std::atoi(buf);
    ASSERT_GT(port, 0);

    int stuck = connect_to(port);
    send_text(stuck, "GET /stuck HTTP/1.1\r\n\r\n");
    EXPECT_EQ(body_of(round_trip(port, get_close("/a"))), "from file");
    close(in[1]);                                      // end of input: the server stops
    int status = -1;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the server did not stop at the end of its input";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(stuck);
    close(out[0]);
    std::ifstream logged(log);
    std::string text((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    // Both request lines; their order depends on which thread wrote first.
    EXPECT_TRUE(text == "GET /stuck HTTP/1.1\nGET /a HTTP/1.1\n" ||
                text == "GET /a HTTP/1.1\nGET /stuck HTTP/1.1\n") << text;
    std::string cmd = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Program, RejectsBadArguments)
{
    const char* cases[] = {"--bogus", "--routes /nonexistent/routes", "--root",
                           "--root /nonexistent", "--log /nonexistent/log"};
    for (const char* args : cases) {
        std::string cmd = std::string(PELARO_TESTSERVER_PROGRAM) + " " + args +
                          " </dev/null >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
}

}  // namespace
