// nubo/src/url_parts.h: the URL parser and RFC 3986 reference resolution inside the layer,
// shared by Nubo_Parse_URL and the HTTP client's redirect loop.
#ifndef NUBO_URL_PARTS_H
#define NUBO_URL_PARTS_H

#include <string>

namespace nubo {

/// An absolute URL split as Nubo_Parse_URL splits it.
struct UrlParts {
    std::string protocol;
    std::string host;               // a bracketed IPv6 address keeps its brackets
    int port = 0;                   // 0 when the URL names none
    std::string path;               // from the first "/", "?" or "#" on; "/" when there is none
};

/// Splits an absolute URL (scheme "://" host [":" port] [path]); false when the text is not one.
bool parse_url(const char* text, UrlParts* out);

/// The reference resolved against an absolute base URL, as RFC 3986 (5.2) resolves it.
std::string resolve_reference(const std::string& base, const std::string& reference);

}  // namespace nubo

#endif
