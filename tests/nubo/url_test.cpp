// tests/nubo/url_test.cpp: Nubo_Parse_URL over a table of accepted and rejected texts, and the
// RFC 3986 reference resolution that redirects use.
#include <gtest/gtest.h>

#include <string>

#include "nubo.h"
#include "url_parts.h"

namespace {

TEST(ParseUrl, AcceptedTextsSplitIntoTheirParts)
{
    const struct { const char* text; const char* protocol; const char* host; int port;
                   const char* path; } cases[] = {
        {"http://host/dir/page.html",     "http",   "host",       0,     "/dir/page.html"},
        {"http://host",                   "http",   "host",       0,     "/"},
        {"http://host?q=1",               "http",   "host",       0,     "/?q=1"},
        {"http://host#top",               "http",   "host",       0,     "/#top"},
        {"http://host:8080",              "http",   "host",       8080,  "/"},
        {"http://host:8080?x",            "http",   "host",       8080,  "/?x"},
        {"https://h:1/",                  "https",  "h",          1,     "/"},
        {"http://h:65535/",               "http",   "h",          65535, "/"},
        {"http://h:00080/",               "http",   "h",          80,    "/"},
        {"HTTP://Host.Example/A",         "HTTP",   "Host.Example", 0,   "/A"},
        {"svn+ssh.x-y://h/",              "svn+ssh.x-y", "h",     0,     "/"},
        {"ftp://files/x",                 "ftp",    "files",      0,     "/x"},
        {"http://127.0.0.1:5/",           "http",   "127.0.0.1",  5,     "/"},
        {"http://[::1]:8080/x",           "http",   "[::1]",      8080,  "/x"},
        {"http://[2001:db8::7]",          "http",   "[2001:db8::7]", 0,  "/"},
        {"http://[::ffff:1.2.3.4]/",      "http",   "[::ffff:1.2.3.4]", 0, "/"},
        {"http://m\xc3\xbcller.de/",      "http",   "m\xc3\xbcller.de", 0, "/"},
        {"http://host/a b/\xc3\xa9?x y",  "http",   "host",       0,     "/a b/\xc3\xa9?x y"},
        {"http://host/p?q=a/b#f/g",       "http",   "host",       0,     "/p?q=a/b#f/g"},
        {"http://host//x",                "http",   "host",       0,     "//x"},
        {"http://1.2.3.4.example/",       "http",   "1.2.3.4.example", 0, "/"},
        {"http://host/http://other/",     "http",   "host",       0,     "/http://other/"},
    };
    for (const auto& c : cases) {
        NuboURL* url = Nubo_Parse_URL(c.text);
        ASSERT_NE(url, nullptr) << c.text;
        EXPECT_STREQ(url->protocol, c.protocol) << c.text;
        EXPECT_STREQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_STREQ(url->path, c.path) << c.text;
        Nubo_Free_URL(url);
    }
}

TEST(ParseUrl, RejectsWhatIsNotAnAbsoluteUrl)
{
    const char* cases[] = {
        "http://",                  // the root's ".." leaves this: it must not parse
        "http:///x",
        "http://:80/",
        "http://?q",
        "http://#f",
        "http:/host/x",
        "http:host",
        "host/x",
        "/x",
        "",
        "about:",
        "mailto:a@b",
        "1http://host/",
        "+a://host/",
        "ht tp://host/",
        " http://host/",
        "http://host:/",
        "http://host:0/",
        "http://host:65536/",
        "http://host:99999999999999999999/",
        "http://host:8x/",
        "http://host:-1/",
        "http://ho st/",
        "http://user@host/",
        "http://user:pw@host/",
        "http://ho<st/",
        "http://host\\x/",
        "http://[::1/",
        "http://[]/",
        "http://[::1]x/",
        "http://[g::1]/",
        "http://[1.2.3.4]/",
        "http://1.2.3/",
        "http://1.2.3.256/",
        "http://1.2.3.4./",
        "http://01234.1.1.1/",
        "http://host/a\tb",
        "http://host/a\nb",
        "http://host/\x7f",
        "http://host/\x01",
        "http://ho\rst/",
    };
    for (const char* text : cases) {
        NuboURL* url = Nubo_Parse_URL(text);
        EXPECT_EQ(url, nullptr) << "accepted: \"" << text << "\"";
        Nubo_Free_URL(url);
    }
    EXPECT_EQ(Nubo_Parse_URL(nullptr), nullptr);
    Nubo_Free_URL(nullptr);         // a no-op
}

// RFC 3986 (5.4.1 and 5.4.2), plus the forms a server's Location takes.
TEST(ResolveReference, FollowsRfc3986)
{
    const struct { const char* base; const char* ref; const char* want; } cases[] = {
        {"http://a/b/c/d;p?q", "g:h",           "g:h"},
        {"http://a/b/c/d;p?q", "g",             "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g",           "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/",            "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g",            "http://a/g"},
        {"http://a/b/c/d;p?q", "//g",           "http://g"},
        {"http://a/b/c/d;p?q", "?y",            "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y",           "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s",            "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g?y#s",         "http://a/b/c/g?y#s"},
        {"http://a/b/c/d;p?q", ";x",            "http://a/b/c/;x"},
        {"http://a/b/c/d;p?q", "",              "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".",             "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "./",            "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..",            "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g",          "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..",         "http://a/"},
        {"http://a/b/c/d;p?q", "../../g",       "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g",    "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g",          "http://a/g"},
        {"http://a/b/c/d;p?q", "/../g",         "http://a/g"},
        {"http://a/b/c/d;p?q", "g.",            "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "..g",           "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g",        "http://a/b/g"},
        {"http://a/b/c/d;p?q", "./g/.",         "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "g/./h",         "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h",        "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g;x=1/../y",    "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "g?y/./x",       "http://a/b/c/g?y/./x"},
        {"http://a/b/c/d;p?q", "g#s/../x",      "http://a/b/c/g#s/../x"},
        {"http://a/b/c/d;p?q", "http:g",        "http:g"},
        {"http://h:8080/a/b",  "c",             "http://h:8080/a/c"},
        {"http://h:8080/a/b",  "https://o/x",   "https://o/x"},
        {"http://h:8080/a/b",  "//o:81/x/../y", "http://o:81/y"},
        {"http://h",           "x",             "http://h/x"},
        {"http://h/a/b",       "x y/\xc3\xa9",  "http://h/a/x y/\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nubo::resolve_reference(c.base, c.ref), c.want)
            << "base " << c.base << ", reference " << c.ref;
}

}  // namespace
