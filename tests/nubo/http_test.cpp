// tests/nubo/http_test.cpp: the HTTP client against the loopback test server: event order,
// redirects and their limits, failures and time-outs, decoding, the request as it goes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "loopback.h"
#include "nubo.h"
#include "nubo_limits.h"
#include "test_server.h"

namespace {

// Every event of an exchange as one line of text, the client's members read at the time.
struct Recorder {
    std::vector<std::string> events;
    std::string body;
    std::vector<unsigned> chunks;
};

Recorder* recorder = nullptr;

// The User-Agent that every test's requests send.
const char kAgent[] = "nubo-test/1.0 (loopback)";

std::string location_of(NuboClient* c)
{
    return std::string(c->protocol) + "://" + c->hostname + ":" + std::to_string(c->port) +
           c->path;
}

void on_status(NuboClient*, int code)
{
    recorder->events.push_back("status " + std::to_string(code));
}

void on_header(NuboClient*, const char* name, const char* value)
{
    recorder->events.push_back(std::string("header ") + name + "=" + value);
}

void on_data(NuboClient*, const char* bytes, unsigned length)
{
    if (recorder->events.empty() || recorder->events.back() != "data")
        recorder->events.push_back("data");
    recorder->body.append(bytes, length);
    recorder->chunks.push_back(length);
}

void on_redirect(NuboClient* c)
{
    recorder->events.push_back("redirect " + location_of(c));
}

// The events without the header fields that the server adds on its own.
std::vector<std::string> without_framing(const std::vector<std::string>& events)
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind("header Content-Length=", 0) != 0 && e.rfind("header Connection=", 0) != 0)
            out.push_back(e);
    return out;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Nubo_Library_Init(), 0);
        ASSERT_EQ(Nubo_Set_User_Agent(kAgent), 0);
        recorder = &rec_;
        saved_ = nubo::limits();
    }

    void TearDown() override
    {
        for (NuboClient* c : clients_)
            Nubo_Free_Client(c);
        nubo::set_limits(saved_);
        recorder = nullptr;
    }

    void start()
    {
        std::string err;
        ASSERT_TRUE(server_.start(&err)) << err;
    }

    // A client for the server with every handler registered and redirects on.
    NuboClient* client(const char* protocol = "http", int port = 0)
    {
        NuboClient* c = Nubo_Create(protocol, "127.0.0.1", port ? port : server_.port());
        EXPECT_NE(c, nullptr);
        if (!c)
            return nullptr;
        clients_.push_back(c);
        EXPECT_EQ(Nubo_On(c, "status", reinterpret_cast<Nubo_Handler>(on_status)), 0);
        EXPECT_EQ(Nubo_On(c, "header", reinterpret_cast<Nubo_Handler>(on_header)), 0);
        EXPECT_EQ(Nubo_On(c, "data", reinterpret_cast<Nubo_Handler>(on_data)), 0);
        EXPECT_EQ(Nubo_On(c, "redirect", reinterpret_cast<Nubo_Handler>(on_redirect)), 0);
        EXPECT_EQ(Nubo_HTTP_Enable_Redirect(c), 0);
        return c;
    }

    int get(NuboClient* c, const char* path)
    {
        EXPECT_EQ(Nubo_Set_Method(c, "GET"), 0);
        EXPECT_EQ(Nubo_Set_Path(c, path), 0);
        return Nubo_Send_Request(c);
    }

    std::string at(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }

    TestServer server_;
    Recorder rec_;
    std::vector<NuboClient*> clients_;
    nubo::Limits saved_;
};

TEST_F(HttpTest, StatusThenFieldsThenDataAndTheRequestAsSent)
{
    server_.add_route(Route("/a.html").header("Content-Type", "text/html; charset=utf-8")
                          .header("X-Two", "  spaced value \t").body("<p>hi</p>"));
    start();
    NuboClient* c = client();
    ASSERT_EQ(get(c, "/a.html"), 0);
    std::vector<std::string> want = {"status 200", "header Content-Type=text/html; charset=utf-8",
                                     "header X-Two=spaced value", "data"};
    EXPECT_EQ(without_framing(rec_.events), want);
    EXPECT_EQ(rec_.body, "<p>hi</p>");

    std::vector<RecordedRequest> got = server_.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].request_line, "GET /a.html HTTP/1.1");
    EXPECT_EQ(got[0].header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
    EXPECT_EQ(got[0].header("User-Agent"), kAgent);
    EXPECT_NE(got[0].header("Accept").find("text/html"), std::string::npos);
    EXPECT_NE(got[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

// The User-Agent is the caller's, for every request sent after it is set: none when it is
// NULL or empty, and a text that would break the request line is refused and changes nothing.
TEST_F(HttpTest, TheUserAgentIsTheCallers)
{
    server_.add_route(Route("*").body("x"));
    start();
    const struct { const char* agent; int result; const char* sent; } cases[] = {
        {"Pelaro/9.9Z", 0, "Pelaro/9.9Z"},
        {"tab\tinside", 0, "tab\tinside"},
        {"a\r\nX-Injected: 1", -1, "tab\tinside"},
        {"bell\a", -1, "tab\tinside"},
        {"", 0, nullptr},
        {"back", 0, "back"},
        {nullptr, 0, nullptr},
    };
    NuboClient* c = client();
    for (const auto& row : cases) {
        std::string what = row.agent ? row.agent : "NULL";
        EXPECT_EQ(Nubo_Set_User_Agent(row.agent), row.result) << what;
        server_.clear_requests();
        ASSERT_EQ(get(c, "/"), 0) << what;
        std::vector<RecordedRequest> got = server_.requests();
        ASSERT_EQ(got.size(), 1u) << what;
        EXPECT_EQ(got[0].has_header("User-Agent"), row.sent != nullptr) << what;
        if (row.sent) {
            EXPECT_EQ(got[0].header("User-Agent"), row.sent) << what;
        }
        EXPECT_FALSE(got[0].has_header("X-Injected")) << what;
    }
}

TEST_F(HttpTest, ChunksArriveWholeAndInOrder)
{
    server_.add_route(Route("/c").chunk("hello").chunk("").chunk("world!!").pause(30));
    server_.add_route(Route("/chunked").chunk("hello").chunk("").chunk("world!!").pause(30)
                          .transfer(Transfer::Chunked));
    server_.add_route(Route("/z").gzip().body(std::string(5000, 'z') + "end"));
    server_.add_route(Route("/nul").body(std::string("a\0b", 3)));
    start();
    NuboClient* c = client();
    const struct { const char* path; std::string want; } cases[] = {
        {"/c", "helloworld!!"},
        {"/chunked", "helloworld!!"},
        {"/z", std::string(5000, 'z') + "end"},
        {"/nul", std::string("a\0b", 3)},
    };
    for (const auto& row : cases) {
        rec_ = Recorder();
        EXPECT_EQ(get(c, row.path), 0) << row.path;
        EXPECT_EQ(rec_.body, row.want) << row.path;
    }
}

// One exchange on 127.0.0.1 whose body goes out in two pieces, the second held back until the
// client has handed the first to its data handler (release): the client can never read both
// at once, however it is scheduled. Every wait is bounded.
class GatedServer {
public:
    GatedServer(std::string first, std::string second, bool chunked)
        : first_(std::move(first)), second_(std::move(second)), chunked_(chunked)
    {
        listener_ = bind_loopback(4, &port_);
        if (listener_ < 0)
            return;
        thread_ = std::thread([this] { serve_one(); });
    }
    ~GatedServer()
    {
        release();
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }

    int port() const { return port_; }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    /// Whether the second piece waited for release (and not for the time bound).
    bool held_back() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_back_;
    }

private:
    std::string piece(const std::string& bytes) const
    {
        if (!chunked_)
            return bytes;
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        return size + bytes + "\r\n";
    }
    bool send_all(int fd, const std::string& bytes) const
    {
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    void serve_one()
    {
        int fd = accept_within(listener_, 10000);
        if (fd < 0)
            return;
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd in{fd, POLLIN, 0};
            ssize_t n = poll(&in, 1, 10000) == 1 ? recv(fd, buf, sizeof buf, 0) : -1;
            if (n <= 0) {
                close(fd);
                return;
            }
            request.append(buf, static_cast<size_t>(n));
        }
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        head += chunked_ ? std::string("Transfer-Encoding: chunked\r\n")
                         : "Content-Length: " + std::to_string(first_.size() + second_.size()) +
                               "\r\n";
        if (send_all(fd, head + "\r\n" + piece(first_))) {
            std::unique_lock<std::mutex> lock(mutex_);
            held_back_ = changed_.wait_for(lock, std::chrono::seconds(10),
                                           [this] { return released_; });
            lock.unlock();
            send_all(fd, piece(second_) + (chunked_ ? "0\r\n\r\n" : ""));
        }
        shutdown(fd, SHUT_WR);
        while (recv(fd, buf, sizeof buf, 0) > 0) {     // until the client has closed
        }
        close(fd);
    }

    std::string first_, second_;
    bool chunked_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool held_back_ = false;
};

GatedServer* gate = nullptr;

// The data handler, which opens the gate once the first piece ("hello") is all there.
void on_data_then_release(NuboClient* c, const char* bytes, unsigned length)
{
    on_data(c, bytes, length);
    if (recorder->body.size() >= 5)
        gate->release();
}

TEST_F(HttpTest, EachReadReachesTheDataHandlerAsItArrives)
{
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        rec_ = Recorder();
        GatedServer server("hello", "world!!", chunked);
        ASSERT_NE(server.port(), 0);
        gate = &server;
        NuboClient* c = client("http", server.port());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(Nubo_On(c, "data", reinterpret_cast<Nubo_Handler>(on_data_then_release)), 0);
        EXPECT_EQ(get(c, "/two"), 0);
        gate = nullptr;
        EXPECT_TRUE(server.held_back());   // the first piece reached the handler on its own
        EXPECT_EQ(rec_.body, "helloworld!!");
        EXPECT_GE(rec_.chunks.size(), 2u);
        for (unsigned length : rec_.chunks)
            EXPECT_GT(length, 0u);          // the handler never sees an empty read
    }
}

TEST_F(HttpTest, InterimResponsesAreNotTheStatus)
{
    server_.add_route(Route("/continue").raw("HTTP/1.1 100 Continue\r\n\r\n")
                          .raw("HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n")
                          .raw("HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nhi"));
    start();
    NuboClient* c = client();
    ASSERT_EQ(get(c, "/continue"), 0);
    std::vector<std::string> want = {"status 200", "header X-A=1", "data"};
    EXPECT_EQ(without_framing(rec_.events), want);
    EXPECT_EQ(rec_.body, "hi");
}

TEST_F(HttpTest, FieldLinesAreSplitIntoNameAndValue)
{
    server_.add_route(Route("/f").raw("HTTP/1.1 200 OK\r\nA:1\r\nB: \t two words \t\r\n"
                                      "C: folded\r\n  line\r\nD:\r\nE : e\r\n"
                                      "Content-Length: 0\r\n\r\n"));
    start();
    NuboClient* c = client();
    ASSERT_EQ(get(c, "/f"), 0);
    std::vector<std::string> want = {"status 200", "header A=1", "header B=two words",
                                     "header C=folded line", "header D=", "header E=e"};
    EXPECT_EQ(without_framing(rec_.events), want);
}

TEST_F(HttpTest, RedirectEventsComeInOrderWithTheNewLocation)
{
    TestServer other;
    other.add_route(Route("/end").status(200).header("Content-Type", "text/plain").body("done"));
    std::string err;
    ASSERT_TRUE(other.start(&err)) << err;
    std::string there = "http://127.0.0.1:" + std::to_string(other.port()) + "/end";
    server_.add_route(Route("/d/e/start").redirect(301, "../f/next?x=1").body("moved"));
    server_.add_route(Route("/d/f/next?x=1").redirect(307, there));
    start();
    NuboClient* c = client();
    ASSERT_EQ(get(c, "/d/e/start#part"), 0);
    std::string port = std::to_string(server_.port());
    std::vector<std::string> want = {
        "status 301", "header Location=../f/next?x=1", "data",
        "redirect http://127.0.0.1:" + port + "/d/f/next?x=1#part",
        "status 307", "header Location=" + there,
        "redirect " + there + "#part",
        "status 200", "header Content-Type=text/plain", "data",
    };
    EXPECT_EQ(without_framing(rec_.events), want);
    EXPECT_EQ(rec_.body, "moveddone");           // every response's body is reported
    EXPECT_STREQ(c->protocol, "http");
    EXPECT_STREQ(c->hostname, "127.0.0.1");
    EXPECT_EQ(c->port, other.port());
    EXPECT_STREQ(c->path, "/end#part");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].request_line, "GET /end HTTP/1.1");   // no fragment sent
}

// A response that is not a redirect to follow is final: the exchange succeeds with it. A
// redirect to a refused target is followed nowhere, and the exchange fails.
TEST_F(HttpTest, RedirectsThatAreNotFollowed)
{
    server_.add_route(Route("/ftp").redirect(302, "ftp://127.0.0.1/x"));
    server_.add_route(Route("/mail").redirect(301, "mailto:someone@example.org"));
    server_.add_route(Route("/user").redirect(302, "http://user:secret@127.0.0.1/x"));
    server_.add_route(Route("/file").redirect(302, "file:///etc/passwd"));
    server_.add_route(Route("/script").redirect(307, "javascript:alert(1)"));
    server_.add_route(Route("/data").redirect(302, "data:text/html,<p>x"));
    server_.add_route(Route("/cr").redirect(302, "/a\rX-Injected: 1"));
    server_.add_route(Route("/nowhere").status(302));
    server_.add_route(Route("/multiple").redirect(300, "/a"));
    server_.add_route(Route("/notmod").redirect(304, "/a"));
    server_.add_route(Route("/off").redirect(302, "/a"));
    server_.add_route(Route("/a").body("a"));
    start();
    const struct { const char* path; int status; bool redirects_on; bool fails; } cases[] = {
        {"/ftp", 302, true, true},      {"/mail", 301, true, true},
        {"/user", 302, true, true},     {"/file", 302, true, true},
        {"/script", 307, true, true},   {"/data", 302, true, true},
        {"/cr", 302, true, true},       {"/nowhere", 302, true, false},
        {"/multiple", 300, true, false}, {"/notmod", 304, true, false},
        {"/off", 302, false, false},
    };
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = Nubo_Create("http", "127.0.0.1", server_.port());
        ASSERT_NE(c, nullptr);
        clients_.push_back(c);
        Nubo_On(c, "status", reinterpret_cast<Nubo_Handler>(on_status));
        Nubo_On(c, "redirect", reinterpret_cast<Nubo_Handler>(on_redirect));
        if (row.redirects_on)
            Nubo_HTTP_Enable_Redirect(c);
        EXPECT_EQ(get(c, row.path) != 0, row.fails) << row.path;
        std::vector<std::string> want = {"status " + std::to_string(row.status)};
        EXPECT_EQ(rec_.events, want) << row.path;
        EXPECT_STREQ(c->path, row.path);
    }
    for (const RecordedRequest& r : server_.requests())
        EXPECT_NE(r.target, "/a") << "a redirect was followed";
}

TEST_F(HttpTest, AtMostTwentyRedirectsAreFollowed)
{
    for (int i = 0; i < 22; ++i)
        server_.add_route(Route("/r/" + std::to_string(i))
                              .redirect(302, "/r/" + std::to_string(i + 1)));
    server_.add_route(Route("/r/22").body("end"));
    start();
    const struct { const char* start; int redirects; const char* last_status; bool fails; }
        cases[] = {
            {"/r/2", 20, "status 200", false},  // 20 hops reach the page
            {"/r/1", 20, "status 302", true},   // the 21st is not followed: the load fails
        };
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, row.start) != 0, row.fails) << row.start;
        int redirects = 0;
        for (const std::string& e : rec_.events)
            redirects += e.rfind("redirect ", 0) == 0;
        EXPECT_EQ(redirects, row.redirects) << row.start;
        std::string last_status;
        for (const std::string& e : rec_.events)
            if (e.rfind("status ", 0) == 0)
                last_status = e;
        EXPECT_EQ(last_status, row.last_status) << row.start;
    }
}

TEST_F(HttpTest, SeeOtherTurnsAPostIntoAGet)
{
    server_.add_route(Route("/form").method_is("POST").redirect(303, "/result"));
    server_.add_route(Route("/result").body("ok"));
    start();
    NuboClient* c = client();
    ASSERT_EQ(Nubo_Set_Method(c, "POST"), 0);
    ASSERT_EQ(Nubo_Set_Path(c, "/form"), 0);
    ASSERT_EQ(Nubo_Send_Request(c), 0);
    std::vector<RecordedRequest> got = server_.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].request_line, "POST /form HTTP/1.1");
    EXPECT_EQ(got[1].request_line, "GET /result HTTP/1.1");
    EXPECT_EQ(rec_.body, "ok");
}

// A port of 127.0.0.1 that refuses connections while it lives: bound, never listening. Held, it
// cannot be taken by another program meanwhile, as a port bound and closed again could be.
struct RefusingPort {
    int fd = -1;
    int port = 0;

    RefusingPort() { fd = bind_loopback(-1, &port); }
    ~RefusingPort()
    {
        if (fd >= 0)
            close(fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
};

// A listener that never accepts, its one-place backlog already taken: a connect never opens.
struct FullBacklog {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;

    FullBacklog()
    {
        int bound = 0;
        listener = bind_loopback(0, &bound);
        if (listener < 0)
            return;
        sockaddr_in a = loopback_address(bound);
        for (int i = 0; i < 4; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
        // The first filler's handshake completes into the backlog's one place (bounded wait);
        // the others stay unanswered.
        pollfd p{fillers[0], POLLOUT, 0};
        if (poll(&p, 1, 5000) != 1)
            return;
        port = bound;
    }
    ~FullBacklog()
    {
        for (int fd : fillers)
            close(fd);
        if (listener >= 0)
            close(listener);
    }
};

struct FailureRow {
    const char* what;
    const char* protocol;
    int port;
    const char* path;
};

class HttpFailureTest : public HttpTest {
protected:
    void expect_no_response(const std::vector<FailureRow>& rows)
    {
        for (const FailureRow& row : rows) {
            rec_ = Recorder();
            NuboClient* c = client(row.protocol, row.port);
            ASSERT_NE(c, nullptr);
            EXPECT_NE(get(c, row.path), 0) << row.what;
            EXPECT_TRUE(rec_.body.empty()) << row.what;
        }
    }
};

TEST_F(HttpFailureTest, NoResponseIsAFailure)
{
    nubo::set_limits({300, 2000, nubo::kMaxRedirects});
    RefusingPort refused, refused_after_redirect;
    ASSERT_NE(refused.port, 0);
    ASSERT_NE(refused_after_redirect.port, 0);
    server_.add_route(Route("/garbage").raw("garbage\r\n\r\n"));
    server_.add_route(Route("/silent").raw(""));
    server_.add_route(Route("/gone").redirect(
        302, "http://127.0.0.1:" + std::to_string(refused_after_redirect.port) + "/"));
    start();
    FullBacklog full;
    ASSERT_NE(full.port, 0);
    expect_no_response({
        {"refused", "http", refused.port, "/"},
        {"never accepted", "http", full.port, "/"},
        {"not HTTP", "http", server_.port(), "/garbage"},
        {"closed without a word", "http", server_.port(), "/silent"},
        {"redirect to a refused port", "http", server_.port(), "/gone"},
    });
}

TEST_F(HttpFailureTest, SilenceForTheIdleLimitIsAFailure)
{
    nubo::set_limits({2000, 300, nubo::kMaxRedirects});
    server_.add_route(Route("/hang").hang(5000));
    server_.add_route(Route("/late").delay(60000).body("late"));    // cut short by the stop
    start();
    expect_no_response({
        {"accepted, never answered", "http", server_.port(), "/hang"},
        {"answer later than the idle limit", "http", server_.port(), "/late"},
    });
}

// The test server speaks no TLS, so the handshake cannot succeed.
TEST_F(HttpFailureTest, FailedTlsIsAFailure)
{
    nubo::set_limits({2000, 300, nubo::kMaxRedirects});
    start();
    expect_no_response({{"TLS to a plain server", "https", server_.port(), "/"}});
}

// Every way a transfer can break after its status line: the exchange fails, and what arrived
// before the break was handed on as it came.
TEST_F(HttpFailureTest, ABreakAfterTheStatusLineIsAFailure)
{
    nubo::set_limits({2000, 400, nubo::kMaxRedirects, 5000});
    const std::string bad_chunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "4\r\npart\r\nzz\r\nrest\r\n0\r\n\r\n";
    const std::string reset_body = "part" + std::string(100000, 'x');
    server_.add_route(Route("/cut").body("0123456789").close_after(4));
    server_.add_route(Route("/reset").body(reset_body).reset(4));
    server_.add_route(Route("/short").header("Content-Length", "1000").body("part").close());
    server_.add_route(Route("/badchunk").raw(bad_chunk));
    server_.add_route(Route("/badgzip").header("Content-Encoding", "gzip").body("part, no gzip"));
    server_.add_route(Route("/stall").chunk("part").chunk("rest").pause(60000));  // till stop
    server_.add_route(Route("/stallte").chunk("part").chunk("rest").pause(60000)
                          .transfer(Transfer::Chunked));
    server_.add_route(Route("/huge").huge_header(10 << 20).body("part"));
    start();
    const struct { const char* path; const char* body; } cases[] = {
        {"/cut", "0123"},
        {"/reset", nullptr},        // a reset may overtake bytes not yet read
        {"/short", "part"},
        {"/badchunk", "part"},
        {"/badgzip", ""},
        {"/stall", "part"},
        {"/stallte", "part"},
        {"/huge", ""},              // more header than libcurl holds
    };
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_NE(get(c, row.path), 0) << row.path;
        ASSERT_FALSE(rec_.events.empty()) << row.path;
        EXPECT_EQ(rec_.events.front(), "status 200") << row.path;
        EXPECT_EQ(rec_.body, row.body ? row.body : reset_body.substr(0, rec_.body.size()))
            << row.path;
    }
}

// `text` compressed as one stream in `coding`.
std::string packed(const std::string& text, Coding coding)
{
    std::string out;
    compress_body(text, coding, &out);
    return out;
}

// A coded body succeeds only when its stream reaches its proper end with its checks passed;
// bytes after that end are passed over, as browsers do. What was decoded before a failure was
// handed on as it came, as with any broken transfer; nothing of a coding nubo cannot undo is.
TEST_F(HttpTest, ACodedBodyMustEndItsStream)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "<p>line " + std::to_string(i * 7919 % 1000) + "\n";
    enum Outcome { Whole, Part, Nothing };   // a success, or a failure after part or none
    const struct { const char* path; Outcome outcome; } cases[] = {
        {"/gzip", Whole},           {"/x-gzip", Whole},         {"/zlib", Whole},
        {"/bare", Whole},           {"/after", Whole},          {"/chain", Whole},
        {"/identity", Whole},       {"/empty", Whole},
        {"/cut", Part},             {"/cut-close", Part},       {"/cut-chunked", Part},
        {"/no-trailer", Part},      {"/no-size", Part},         {"/bad-crc", Part},
        {"/bad-size", Part},        {"/zlib-cut", Part},        {"/zlib-sum", Part},
        {"/bare-cut", Part},        {"/chain-cut", Part},       {"/unknown", Nothing},
    };
    server_.add_route(Route("/gzip").body(text).gzip());
    server_.add_route(Route("/x-gzip").header("Content-Encoding", "X-GZip")
                          .body(packed(text, Coding::Gzip)));
    server_.add_route(Route("/zlib").body(text).deflate());
    server_.add_route(Route("/bare").chunk(text).chunk("").deflate_raw());
    server_.add_route(Route("/after").body(text).gzip().trailing("junk after the end"));
    server_.add_route(Route("/chain").header("Content-Encoding", "deflate, identity,gzip")
                          .body(packed(packed(text, Coding::Deflate), Coding::Gzip)));
    server_.add_route(Route("/identity").header("Content-Encoding", "identity").body(text));
    server_.add_route(Route("/empty").header("Content-Encoding", "gzip").body(""));
    server_.add_route(Route("/cut").body(text).gzip().drop_tail(100));
    server_.add_route(Route("/cut-close").body(text).gzip().drop_tail(100)
                          .transfer(Transfer::Close));
    server_.add_route(Route("/cut-chunked").body(text).gzip().drop_tail(100)
                          .transfer(Transfer::Chunked));
    server_.add_route(Route("/no-trailer").body(text).gzip().drop_tail(8));
    server_.add_route(Route("/no-size").body(text).gzip().drop_tail(4));
    server_.add_route(Route("/bad-crc").body(text).gzip().flip_tail(8));
    server_.add_route(Route("/bad-size").body(text).gzip().flip_tail(4));
    server_.add_route(Route("/zlib-cut").body(text).deflate().drop_tail(20));
    server_.add_route(Route("/zlib-sum").body(text).deflate().flip_tail(1));
    server_.add_route(Route("/bare-cut").body(text).deflate_raw().drop_tail(20)
                          .transfer(Transfer::Close));
    server_.add_route(Route("/chain-cut").header("Content-Encoding", "deflate, gzip")
                          .body(packed(packed(text, Coding::Deflate).substr(0, 200),
                                       Coding::Gzip)));
    server_.add_route(Route("/unknown").header("Content-Encoding", "br").body(text));
    start();
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, row.path) == 0, row.outcome == Whole) << row.path;
        std::string want = std::string(row.path) == "/empty" ? "" : text;
        if (row.outcome == Whole)
            EXPECT_EQ(rec_.body, want) << row.path;
        else if (row.outcome == Part)
            EXPECT_EQ(rec_.body, want.substr(0, rec_.body.size())) << row.path;
        else
            EXPECT_EQ(rec_.body, "") << row.path;
    }
    for (const RecordedRequest& r : server_.requests())
        EXPECT_EQ(r.header("Accept-Encoding"), "gzip, deflate") << "only what nubo undoes";
}

// A Content-Length that is not 1*DIGIT, or that passes 63 bits, makes the framing unknown
// (RFC 9112, 6.3): the exchange fails before any of the body is handed on. Each route sends 20
// bytes and closes.
TEST_F(HttpTest, AContentLengthMustBeDigitsWithin63Bits)
{
    const std::string body = "<p>twenty bytes.</p>";
    const struct { const char* length; const char* again; bool whole; bool handed_on; } cases[] = {
        {"20", nullptr, true, true},
        {"0000020", nullptr, true, true},
        {"20", "20", true, true},
        {"9223372036854775807", nullptr, false, true},     // valid, and more than was sent
        {"1 2", nullptr, false, false},
        {"0x20", nullptr, false, false},
        {"20abc", nullptr, false, false},
        {"+20", nullptr, false, false},
        {"-20", nullptr, false, false},
        {"20, 20", nullptr, false, false},
        {"", nullptr, false, false},
        {"20", "21", false, false},
        {"9223372036854775808", nullptr, false, false},    // 2^63
        {"18446744073709551636", nullptr, false, false},   // 2^64 + 20
        {"100000000000000000000000020", nullptr, false, false},
    };
    const size_t rows = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < rows; ++i) {
        Route r("/" + std::to_string(i));
        r.header("Content-Length", cases[i].length);
        if (cases[i].again)
            r.header("Content-Length", cases[i].again);
        server_.add_route(r.body(body).close());
    }
    start();
    for (size_t i = 0; i < rows; ++i) {
        const auto& row = cases[i];
        std::string what = std::string("Content-Length: ") + row.length +
                           (row.again ? std::string(" and ") + row.again : "");
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, ("/" + std::to_string(i)).c_str()) == 0, row.whole) << what;
        ASSERT_FALSE(rec_.events.empty()) << what;
        EXPECT_EQ(rec_.events.front(), "status 200") << what;
        EXPECT_EQ(rec_.body, row.handed_on ? body : "") << what;
    }
}

// A response whose body arrived whole succeeds whatever its status says.
TEST_F(HttpTest, AnErrorStatusWithAWholeBodyIsASuccess)
{
    server_.add_route(Route("/404").status(404).header("Content-Type", "text/html")
                          .body("<p>not here"));
    server_.add_route(Route("/500").status(500).header("Content-Type", "text/html")
                          .chunk("<p>broken").chunk(" server").transfer(Transfer::Chunked));
    server_.add_route(Route("/410z").status(410).gzip().body(std::string(3000, 'g')));
    start();
    const struct { const char* path; const char* status; std::string body; } cases[] = {
        {"/404", "status 404", "<p>not here"},
        {"/500", "status 500", "<p>broken server"},
        {"/410z", "status 410", std::string(3000, 'g')},
    };
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, row.path), 0) << row.path;
        EXPECT_EQ(rec_.events.front(), row.status) << row.path;
        EXPECT_EQ(rec_.body, row.body) << row.path;
    }
}

// The body limit counts decoded bytes: a body of exactly the limit arrives, one byte more
// fails, and so does a small gzip stream that decodes past it, long before its end.
TEST_F(HttpTest, BodiesPastTheLimitFail)
{
    const int64_t limit = static_cast<int64_t>(NUBO_MAX_BODY);
    server_.add_route(Route("/limit").generate(limit));
    server_.add_route(Route("/over").generate(limit + 1));
    server_.add_route(Route("/overte").generate(limit + 1).transfer(Transfer::Chunked));
    server_.add_route(Route("/bomb").gzip_bomb(1288490188));
    start();
    const struct { const char* path; bool fails; } cases[] = {
        {"/limit", false}, {"/over", true}, {"/overte", true}, {"/bomb", true},
    };
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, row.path) != 0, row.fails) << row.path;
        if (row.fails)
            EXPECT_LE(rec_.body.size(), NUBO_MAX_BODY) << row.path;
        else
            EXPECT_EQ(rec_.body, TestServer::generated_body(NUBO_MAX_BODY)) << row.path;
    }
}

// Each stage of a stack of codings counts what it makes against the body limit, the bytes that
// the stage under it passes over after its stream's end included. The page is coded "gzip,
// deflate, gzip, gzip" with zeros after its gzip stream, so the deflate stage makes that stream
// and the zeros: up to the limit the page stands as decoded, one byte past it fails. A few
// kilobytes on the wire stand for each.
TEST_F(HttpTest, EveryStageOfStackedCodingsCountsAgainstTheLimit)
{
    const std::string text = "<p>the page under four codings\n";
    const int64_t limit = static_cast<int64_t>(NUBO_MAX_BODY);
    const int64_t inner = static_cast<int64_t>(packed(text, Coding::Gzip).size());
    const struct { const char* path; int64_t zeros; bool whole; } cases[] = {
        {"/none", 0, true},
        {"/within", 1 << 20, true},
        {"/at", limit - inner, true},
        {"/past", limit - inner + 1, false},
        {"/far-past", 2 * limit, false},
    };
    for (const auto& row : cases)
        server_.add_route(Route(row.path).body(text).stacked_bomb(row.zeros));
    start();
    for (const auto& row : cases) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_EQ(get(c, row.path) == 0, row.whole) << row.path;
        EXPECT_EQ(rec_.body, text) << row.path << ": decoded before the zeros";
        EXPECT_NE(std::find(rec_.events.begin(), rec_.events.end(),
                            "header Content-Encoding=gzip, deflate, gzip, gzip"),
                  rec_.events.end()) << row.path;
    }
}

// However steadily a server sends, the whole exchange ends at the total limit: a drip that
// never leaves the idle limit (the default 30 s here, so only the total limit can end it),
// and a chain of redirects each well within it.
TEST_F(HttpFailureTest, TheWholeExchangeHasATimeLimit)
{
    nubo::set_limits({2000, nubo::kIdleTimeoutMs, nubo::kMaxRedirects, 600});
    server_.add_route(Route("/drip").generate(100000).drip(20));   // 2,000 s of drip
    for (int i = 0; i < 10; ++i)                                    // 1.5 s of redirects
        server_.add_route(Route("/slow/" + std::to_string(i)).delay(150)
                              .redirect(302, "/slow/" + std::to_string(i + 1)));
    server_.add_route(Route("/slow/10").body("end"));
    start();
    for (const char* path : {"/drip", "/slow/0"}) {
        rec_ = Recorder();
        NuboClient* c = client();
        EXPECT_NE(get(c, path), 0) << path;
        EXPECT_LT(rec_.body.size(), 100000u) << path;
    }
    for (const RecordedRequest& r : server_.requests())
        EXPECT_NE(r.target, "/slow/10") << "the chain ran to its end";
}

TEST_F(HttpTest, PathIsEncodedAndTheFragmentStaysHome)
{
    server_.add_route(Route("*").body("x"));
    start();
    NuboClient* c = client();
    const struct { const char* path; const char* target; } cases[] = {
        {"/a b/\xc3\xa9?q=1 2#frag", "/a%20b/%C3%A9?q=1%202"},
        {"/x\r\nX-Evil: 1", "/x%0D%0AX-Evil:%201"},
        {"/tab\there\x7f", "/tab%09here%7F"},
        {"/keep%20this~!$&'()*+,;=:@", "/keep%20this~!$&'()*+,;=:@"},
        {"#only-fragment", "/"},
        {"rel", "/rel"},
    };
    for (const auto& row : cases) {
        server_.clear_requests();
        EXPECT_EQ(get(c, row.path), 0) << row.path;
        std::vector<RecordedRequest> got = server_.requests();
        ASSERT_EQ(got.size(), 1u) << row.path;
        EXPECT_EQ(got[0].target, row.target) << row.path;
        EXPECT_FALSE(got[0].has_header("X-Evil")) << row.path;
    }
}

TEST_F(HttpTest, ConnectionsAreKeptAlive)
{
    server_.add_route(Route("*").body("x"));
    start();
    NuboClient* first = client();
    ASSERT_EQ(get(first, "/1"), 0);
    ASSERT_EQ(get(first, "/2"), 0);
    NuboClient* second = client();                // a new client to the same host
    ASSERT_EQ(get(second, "/3"), 0);
    std::vector<RecordedRequest> got = server_.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].connection, got[0].connection);
    EXPECT_EQ(got[2].connection, got[0].connection);
    EXPECT_EQ(server_.connections(), 1);
}

TEST_F(HttpTest, HeadAndOtherMethods)
{
    server_.add_route(Route("*").header("X-M", "1").body("body"));
    start();
    NuboClient* c = client();
    ASSERT_EQ(Nubo_Set_Method(c, "HEAD"), 0);
    ASSERT_EQ(Nubo_Set_Path(c, "/h"), 0);
    ASSERT_EQ(Nubo_Send_Request(c), 0);
    EXPECT_TRUE(rec_.body.empty());
    const char* bad[] = {"", "GET /x HTTP/1.1\r\nX-Evil: 1\r\n", "G T", "GE\nT", "(GET)"};
    for (const char* method : bad)
        EXPECT_EQ(Nubo_Set_Method(c, method), -1) << method;
    ASSERT_EQ(Nubo_Set_Method(c, "OPTIONS"), 0);
    ASSERT_EQ(Nubo_Send_Request(c), 0);
    EXPECT_EQ(rec_.body, "body");               // after a HEAD, bodies are read again
    std::vector<RecordedRequest> got = server_.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].request_line, "HEAD /h HTTP/1.1");
    EXPECT_EQ(got[1].request_line, "OPTIONS /h HTTP/1.1");
}

TEST_F(HttpTest, CreateAndRegisterCheckTheirArguments)
{
    const struct { const char* protocol; const char* host; int port; bool made; } cases[] = {
        {"http", "127.0.0.1", 0, true},     {"HTTPS", "example.org", 443, true},
        {"http", "[::1]", 8080, true},      {"ftp", "127.0.0.1", 0, false},
        {"file", "", 0, false},             {"http", "", 0, false},
        {"http", "a/b", 0, false},          {"http", "user@host", 0, false},
        {"http", "host:80", 0, false},      {"http", "host", 65536, false},
        {"http", "host", -1, false},        {"http", "ho\r\nst", 0, false},
        {nullptr, "host", 0, false},        {"http", nullptr, 0, false},
    };
    for (const auto& row : cases) {
        NuboClient* c = Nubo_Create(row.protocol, row.host, row.port);
        EXPECT_EQ(c != nullptr, row.made) << (row.protocol ? row.protocol : "(null)") << " "
                                          << (row.host ? row.host : "(null)") << " " << row.port;
        if (c) {
            EXPECT_STREQ(c->protocol, row.protocol);
            EXPECT_STREQ(c->hostname, row.host);
            EXPECT_EQ(c->port, row.port);
            EXPECT_STREQ(c->path, "/");
        }
        Nubo_Free_Client(c);
    }
    NuboClient* c = Nubo_Create("http", "127.0.0.1", 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Nubo_On(c, "Status", reinterpret_cast<Nubo_Handler>(on_status)), -1);
    EXPECT_EQ(Nubo_On(c, nullptr, reinterpret_cast<Nubo_Handler>(on_status)), -1);
    EXPECT_EQ(Nubo_Set_Path(c, nullptr), -1);
    EXPECT_EQ(Nubo_Set_Method(nullptr, "GET"), -1);
    EXPECT_NE(Nubo_Send_Request(nullptr), 0);
    Nubo_Free_Client(c);
    Nubo_Free_Client(nullptr);
}

int nested_result = 0;

void send_again(NuboClient* c, int)
{
    nested_result = Nubo_Send_Request(c);
}

void release_self(NuboClient* c, const char*, unsigned)
{
    Nubo_Free_Client(c);
}

void release_on_redirect(NuboClient* c)
{
    Nubo_Free_Client(c);
}

// Run under the sanitizers, this also shows that no freed client is touched.
TEST_F(HttpTest, HandlersCannotPullTheClientAway)
{
    server_.add_route(Route("/r").redirect(302, "/page").body("moved"));
    server_.add_route(Route("/page").chunk("one").chunk("two").pause(20));
    start();
    const struct { const char* event; Nubo_Handler handler; } cases[] = {
        {"status", reinterpret_cast<Nubo_Handler>(send_again)},
        {"data", reinterpret_cast<Nubo_Handler>(release_self)},
        {"redirect", reinterpret_cast<Nubo_Handler>(release_on_redirect)},
    };
    for (const auto& row : cases) {
        server_.clear_requests();
        NuboClient* c = Nubo_Create("http", "127.0.0.1", server_.port());
        ASSERT_NE(c, nullptr);
        Nubo_HTTP_Enable_Redirect(c);
        Nubo_On(c, row.event, row.handler);
        Nubo_Set_Path(c, "/r");
        nested_result = 0;
        EXPECT_EQ(Nubo_Send_Request(c), 0) << row.event;
        if (std::string(row.event) == "status") {
            EXPECT_EQ(nested_result, -1);
            EXPECT_EQ(server_.requests().size(), 2u);
            Nubo_Free_Client(c);
        } else if (std::string(row.event) == "redirect") {
            EXPECT_EQ(server_.requests().size(), 1u);   // the exchange stopped there
        }
    }
}

// Standard error of the code run inside, read back from a temporary file.
template <typename F>
std::string stderr_of(F run)
{
    std::fflush(stderr);
    FILE* tmp = std::tmpfile();
    int saved = dup(2);
    dup2(fileno(tmp), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(tmp);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;)
        out.append(buf, n);
    std::fclose(tmp);
    return out;
}

TEST_F(HttpTest, DebugLinesNameRequestsStatusesAndRedirectsOnly)
{
    server_.add_route(Route("/r").redirect(302, "/p"));
    server_.add_route(Route("/p").header("Set-Cookie", "session=s3cr3t").body("x"));
    start();
    NuboClient* c = client();
    std::string quiet = stderr_of([&] { get(c, "/r"); });
    EXPECT_EQ(quiet, "");
    std::string out = stderr_of([&] {
        Nubo_Do_Debug(1);
        get(c, "/r");
        Nubo_Do_Debug(0);
    });
    std::string base = at("");
    EXPECT_EQ(out, "nubo: GET " + base + "/r\n"
                   "nubo: status 302\n"
                   "nubo: redirect 302 to " + base + "/p\n"
                   "nubo: GET " + base + "/p\n"
                   "nubo: status 200\n");
    EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
}

}  // namespace
