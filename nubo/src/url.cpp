// nubo/src/url.cpp: the absolute-URL parser behind Nubo_Parse_URL, and the RFC 3986 reference
// resolution that the HTTP client applies to a redirection's Location.
#include "url_parts.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "nubo.h"

namespace nubo {
namespace {

bool is_alpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(unsigned char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The unsigned parameter matters: where char is signed, a UTF-8 byte of 0x80 or more would be
// negative and compare below 0x20. A space (0x20) does not count as a control.
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A byte of a host name: RFC 3986 unreserved, sub-delims and "%", plus any non-ASCII byte so
// that an internationalised name reaches the resolver as typed.
bool is_name_byte(unsigned char c)
{
    // strchr also matches the terminating NUL, so this holds for c == 0; parse_url cuts its host
    // out of a NUL-terminated text and never passes one.
    return is_alpha(c) || is_digit(c) || c >= 0x80 || std::strchr("-._~!$&'()*+,;=%", c);
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), RFC 3986 (3.1); the length, or 0.
size_t scheme_length(const char* s, size_t n)
{
    if (n == 0 || !is_alpha(s[0]))
        return 0;
    size_t i = 1;
    while (i < n && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' ||
                     s[i] == '.'))
        ++i;
    return i;
}

// A host made only of digits and dots must be a dotted-quad IPv4 address.
bool valid_numeric_host(const std::string& host)
{
    int parts = 0;
    size_t i = 0;
    // The bound includes host.size() so that a trailing dot gets one more round: in "1.2.3." that
    // round finds no digit and fails.
    while (i <= host.size()) {
        size_t start = i;
        int value = 0;
        // Reading stops at four digits, which keeps value at 9999 or less however long the run is;
        // the length test below then refuses the fourth digit.
        while (i < host.size() && is_digit(host[i]) && i - start < 4)
            value = value * 10 + (host[i++] - '0');
        if (i == start || i - start > 3 || value > 255)
            return false;
        ++parts;
        if (i == host.size())
            break;
        if (host[i] != '.')
            return false;
        ++i;
    }
    return parts == 4;
}

bool valid_host(const std::string& host)
{
    if (host.empty())
        return false;
    if (host[0] == '[') {           // IP-literal: hex digits, ":" and "." (an IPv4 tail)
        // Four bytes are the shortest form that passes, as in "[::]".
        if (host.size() < 4 || host.back() != ']')
            return false;
        bool colon = false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            unsigned char c = host[i];
            if (!is_hex(c) && c != ':' && c != '.')
                return false;
            colon = colon || c == ':';
        }
        return colon;
    }
    bool numeric = true;
    for (unsigned char c : host) {
        if (!is_name_byte(c))
            return false;
        numeric = numeric && (is_digit(c) || c == '.');
    }
    // One byte other than a digit or dot makes the host a name: "1.2.3.example" passes here, while
    // "1.2.3" goes on to the dotted-quad test and fails with three parts.
    return !numeric || valid_numeric_host(host);
}

// port = 1*DIGIT, from 1 to 65535; 0 when the text is not one.
int parse_port(const char* s, size_t n)
{
    if (n == 0)
        return 0;
    long value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!is_digit(s[i]))
            return 0;
        value = value * 10 + (s[i] - '0');
        // Testing after each digit bounds value before the next multiplication, so a digit string
        // of any length cannot overflow. Leading zeros are harmless: "0080" gives 80.
        if (value > 65535)
            return 0;
    }
    return static_cast<int>(value);
}

// The five parts of a URI reference, RFC 3986 (5.2.1); an absent part differs from an empty one.
struct Reference {
    std::string scheme, authority, path, query, fragment;
    bool has_scheme = false, has_authority = false, has_query = false, has_fragment = false;
};

// Cuts from left to right, each part ending at the first delimiter that can follow it, and
// validates nothing: "//h/p?q#f" gives authority "h", path "/p", query "q" and fragment "f". The
// path is present in each reference, if only as an empty string, so it has no flag.
Reference split_reference(const std::string& s)
{
    Reference r;
    size_t i = 0;
    size_t scheme = scheme_length(s.data(), s.size());
    // The colon must follow the scheme directly; in "img/a:b" the prefix "img" meets a "/", and
    // the whole text stays a path.
    if (scheme > 0 && scheme < s.size() && s[scheme] == ':') {
        r.has_scheme = true;
        r.scheme = s.substr(0, scheme);
        i = scheme + 1;
    }
    if (s.compare(i, 2, "//") == 0) {
        size_t end = s.find_first_of("/?#", i + 2);
        if (end == std::string::npos)
            end = s.size();
        r.has_authority = true;
        r.authority = s.substr(i + 2, end - i - 2);
        i = end;
    }
    size_t end = s.find_first_of("?#", i);
    if (end == std::string::npos)
        end = s.size();
    r.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?') {
        // Only "#" ends a query, so a further "?" belongs to it.
        end = s.find('#', i);
        if (end == std::string::npos)
            end = s.size();
        r.has_query = true;
        r.query = s.substr(i + 1, end - i - 1);
        i = end;
    }
    // Whatever is left starts with "#", since the path and the query stop nowhere else before the
    // end.
    if (i < s.size()) {
        r.has_fragment = true;
        r.fragment = s.substr(i + 1);
    }
    return r;
}

// Drops the last segment of out together with the "/" before it.
void drop_last_segment(std::string* out)
{
    size_t slash = out->rfind('/');
    out->erase(slash == std::string::npos ? 0 : slash);
}

// remove_dot_segments, RFC 3986 (5.2.4), walking the input once.
std::string remove_dot_segments(const std::string& in)
{
    std::string out;
    size_t i = 0;
    auto rest_is = [&](const char* text) { return in.compare(i, std::string::npos, text) == 0; };
    auto rest_starts = [&](const char* text) {
        return in.compare(i, std::strlen(text), text) == 0;
    };
    while (i < in.size()) {
        if (rest_starts("../")) {
            i += 3;
        } else if (rest_starts("./")) {
            i += 2;
        } else if (rest_starts("/./")) {
            // Skips two of the three bytes, so that the second "/" starts the next segment; the
            // "/../" case keeps its last "/" in the same way.
            i += 2;
        } else if (rest_is("/.")) {
            out += '/';
            break;
        } else if (rest_starts("/../")) {
            i += 3;
            drop_last_segment(&out);
        } else if (rest_is("/..")) {
            drop_last_segment(&out);
            out += '/';
            break;
        } else if (rest_is(".") || rest_is("..")) {
            break;
        } else {
            // Searching from i + 1 keeps a leading "/" with its segment and consumes at least one
            // byte, so the loop always advances. For "/a/b/../c", out grows to "/a/b", falls back
            // to "/a" at "/../", and ends as "/a/c".
            size_t end = in.find('/', i + 1);
            if (end == std::string::npos)
                end = in.size();
            out.append(in, i, end - i);
            i = end;
        }
    }
    return out;
}

std::string merge_paths(const Reference& base, const std::string& path)
{
    if (base.has_authority && base.path.empty())
        return "/" + path;
    size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return path;
    // Replaces what follows the base's last "/": "/a/b" with "c" gives "/a/c".
    return base.path.substr(0, slash + 1) + path;
}

std::string recompose(const Reference& r)
{
    std::string out;
    if (r.has_scheme)
        out += r.scheme + ":";
    if (r.has_authority)
        out += "//" + r.authority;
    out += r.path;
    if (r.has_query)
        out += "?" + r.query;
    if (r.has_fragment)
        out += "#" + r.fragment;
    return out;
}

struct UrlDeleter {
    void operator()(NuboURL* url) const { Nubo_Free_URL(url); }
};

}  // namespace

// Checks everything before the first write to out, so a false return leaves out untouched. User
// information is refused: "@" is no host byte, and in "u:p@h" the text after the colon is no port.
bool parse_url(const char* text, UrlParts* out)
{
    if (!text)
        return false;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        if (is_control(text[i]))
            return false;
    size_t scheme = scheme_length(text, n);
    if (scheme == 0 || std::strncmp(text + scheme, "://", 3) != 0)
        return false;
    size_t host_start = scheme + 3;
    size_t host_end;
    if (text[host_start] == '[') {
        const char* close = std::strchr(text + host_start, ']');
        if (!close)
            return false;
        host_end = close - text + 1;
    } else {
        host_end = host_start + std::strcspn(text + host_start, ":/?#");
    }
    std::string host(text + host_start, host_end - host_start);
    if (!valid_host(host))
        return false;
    size_t path_start = host_end;
    int port = 0;
    if (text[host_end] == ':') {
        size_t port_end = host_end + 1 + std::strcspn(text + host_end + 1, "/?#");
        port = parse_port(text + host_end + 1, port_end - host_end - 1);
        if (port == 0)
            return false;
        path_start = port_end;
    } else if (text[host_end] != '\0' && !std::strchr("/?#", text[host_end])) {
        return false;               // e.g. a "]" that closes an IPv6 address too early
    }
    out->protocol.assign(text, scheme);
    out->host = std::move(host);
    out->port = port;
    out->path = text[path_start] == '/' ? "" : "/";
    out->path += text + path_start;
    return true;
}

std::string resolve_reference(const std::string& base_text, const std::string& reference)
{
    Reference base = split_reference(base_text);
    Reference r = split_reference(reference);
    Reference t;
    if (r.has_scheme) {
        t = r;
        t.path = remove_dot_segments(r.path);
    } else {
        if (r.has_authority) {
            t = r;
            t.path = remove_dot_segments(r.path);
        } else {
            if (r.path.empty()) {
                // An empty reference path keeps the base path as it stands, and the base query too
                // unless the reference has its own: "?y" replaces "?x", "#f" keeps it.
                t.path = base.path;
                t.has_query = r.has_query || base.has_query;
                t.query = r.has_query ? r.query : base.query;
            } else {
                t.path = remove_dot_segments(r.path[0] == '/' ? r.path : merge_paths(base, r.path));
                t.has_query = r.has_query;
                t.query = r.query;
            }
            t.has_authority = base.has_authority;
            t.authority = base.authority;
        }
        t.has_scheme = base.has_scheme;
        t.scheme = base.scheme;
    }
    // The fragment comes from the reference alone; the base's is dropped in each case.
    t.has_fragment = r.has_fragment;
    t.fragment = r.fragment;
    return recompose(t);
}

}  // namespace nubo

// The record and its three strings come from malloc; the caller releases it with Nubo_Free_URL.
extern "C" NuboURL* Nubo_Parse_URL(const char* text) noexcept
{
    nubo::UrlParts parts;
    if (!nubo::parse_url(text, &parts))
        return nullptr;
    // calloc leaves the string pointers null, so an early return can release a half-filled record
    // through Nubo_Free_URL.
    std::unique_ptr<NuboURL, nubo::UrlDeleter> url(
        static_cast<NuboURL*>(std::calloc(1, sizeof(NuboURL))));
    if (!url)
        return nullptr;
    url->port = parts.port;
    url->protocol = __Nubo_Strdup(parts.protocol.c_str());
    url->host = __Nubo_Strdup(parts.host.c_str());
    url->path = __Nubo_Strdup(parts.path.c_str());
    if (!url->protocol || !url->host || !url->path)
        return nullptr;             // Nubo_Free_URL released what was copied
    // Gives up ownership, so that the deleter does not free the record handed to the caller.
    return url.release();
}

// Accepts null, and a record whose strings are partly null, since free ignores a null pointer. The
// strings go first because their pointers live in the record.
extern "C" void Nubo_Free_URL(NuboURL* url) noexcept
{
    if (!url)
        return;
    std::free(url->protocol);
    std::free(url->host);
    std::free(url->path);
    std::free(url);
}
