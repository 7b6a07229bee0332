// host/links.cpp: url_parse, the resolution of a link's href against the address bar's text.
//
// Its rules are the browser's own, not RFC 3986's: a relative path is applied to the base's
// directory one segment at a time, ".." drops a level but never the host, and whenever the
// running result stops being a URL it starts again from the host's root; the base's query and
// fragment are kept or replaced as the link's first character asks. nubo has a resolver of its
// own, RFC 3986's merge and dot-segment removal, with which it follows a redirect's Location.
// Both exist because they answer different questions: where a server's redirect points is
// HTTP's to say, while where a link of the page leads is what this browser has always made
// of it, and pages written for it rely on that. A link that names a scheme is absolute
// whether or not nubo can parse it: "mailto:x" read as a path would fetch the current server's
// "dir/mailto:x".
// Tests: tests/host/links.test.
#include "links.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "command_result.h"
#include "nubo.h"

namespace {

using UrlPtr = std::unique_ptr<NuboURL, decltype(&Nubo_Free_URL)>;

bool is_url(const std::string& text)
{
    return UrlPtr(Nubo_Parse_URL(text.c_str()), Nubo_Free_URL) != nullptr;
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the link begins with a scheme and its ":": scheme = ALPHA *( ALPHA / DIGIT / "+" /
// "-" / "." ), RFC 3986 (3.1). Every URL that nubo parses begins so.
bool has_scheme(const char* link)
{
    if (!is_ascii_letter(link[0]))
        return false;
    const char* p = link + 1;
    while (is_ascii_letter(*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.')
        ++p;
    return *p == ':';
}

// Where the base's path begins (its first "/", "?" or "#" behind the host), or its end.
size_t path_start(const std::string& base)
{
    size_t host = base.find("://");
    host = host == std::string::npos ? 0 : host + 3;
    size_t at = base.find_first_of("/?#", host);
    return at == std::string::npos ? base.size() : at;
}

// Drops the last directory level: walking back, every character but "/" goes, and the walk
// stops at the second "/", which stays. A result whose last level is empty stays whole.
void remove_level(std::string& running)
{
    size_t cut = std::string::npos;
    int slashes = 0;
    for (size_t i = running.size(); i-- > 0;) {
        if (running[i] != '/')
            cut = i;
        else if (++slashes == 2)
            break;
    }
    if (cut != std::string::npos)
        running.resize(cut);
}

bool has_control(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Applies a relative link's segments to the directory of the base, one after the other;
// whenever the running result is no URL it starts again from the root. The parser is asked
// once: a URL stays one while its path keeps the "/" at `path` and takes in no control
// character, the only bytes the parser refuses in a path, so a step that keeps the prefix and
// adds none needs no new look. That keeps a long link linear in its length.
std::string apply_segments(std::string running, const char* link, const std::string& root,
                           size_t path)
{
    const std::string top = root + "/";
    const bool top_is_url = is_url(top);
    bool url = is_url(running);
    for (const char* p = link;;) {
        const char* slash = std::strchr(p, '/');
        std::string_view segment(p, slash ? static_cast<size_t>(slash - p) : std::strlen(p));
        if (segment == "..") {
            remove_level(running);
            url = url ? running.size() > path : is_url(running);
        } else if (segment != ".") {
            running.append(segment.data(), segment.size());
            if (slash)
                running += '/';
            url = url ? !has_control(segment) : is_url(running);
        } else if (!url) {
            url = is_url(running);
        }
        if (!url) {
            running = top;
            path = root.size();
            url = top_is_url;
        }
        if (!slash)
            return running;
        p = slash + 1;
    }
}

// The address that `link` names when found on the page at `base`.
bool resolve(const std::string& base, const char* link, std::string* out)
{
    UrlPtr parsed(Nubo_Parse_URL(base.c_str()), Nubo_Free_URL);
    if (!parsed)
        return false;
    std::string root = std::string(parsed->protocol) + "://" + parsed->host;
    if (parsed->port)
        root += ":" + std::to_string(parsed->port);
    size_t path = path_start(base);
    size_t query = base.find_first_of("?#", path);
    size_t fragment = base.find('#', path);
    if (link[0] == '/' && link[1] == '/')   // a network-path reference names a new host
        *out = std::string(parsed->protocol) + ":" + link;
    else if (link[0] == '/')
        *out = root + link;
    else if (link[0] == '\0' || link[0] == '#')
        *out = base.substr(0, fragment) + link;
    else if (link[0] == '?')
        *out = base.substr(0, query) + link;
    else {
        std::string directory = base.substr(0, query);
        size_t slash = directory.rfind('/');
        if (slash == std::string::npos || slash < path)
            directory += '/';       // a base with no path stands for its root
        else
            directory.resize(slash + 1);
        *out = apply_segments(directory, link, root, path);
    }
    return true;
}

}  // namespace

// Both words are the interpreter's strings, and the result is cut from them at ASCII bytes only
// (the parser's protocol and host are pieces of them too), so it stays in Tcl's form.
int tcl_url_parse(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3)
        return fail(interp, "argument error");
    if (has_scheme(argv[2]))
        return done_dynamic(interp, tcl_copy(argv[2]));
    std::string result;
    if (!resolve(argv[1], argv[2], &result))
        return fail(interp, "url error");
    return done_dynamic(interp, tcl_copy(result.c_str()));
}
