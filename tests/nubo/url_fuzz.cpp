// tests/nubo/url_fuzz.cpp: libFuzzer target for Nubo_Parse_URL and reference resolution.
// An accepted URL, put back together from its parts, must parse again to the same parts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nubo.h"
#include "url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    NuboURL* url = Nubo_Parse_URL(text.c_str());
    if (url) {
        std::string again = std::string(url->protocol) + "://" + url->host;
        if (url->port)
            again += ":" + std::to_string(url->port);
        again += url->path;
        nubo::UrlParts parts;
        if (!nubo::parse_url(again.c_str(), &parts) || parts.protocol != url->protocol ||
            parts.host != url->host || parts.port != url->port || parts.path != url->path)
            std::abort();
        nubo::resolve_reference(again, "../x/./y?q#f");
        Nubo_Free_URL(url);
    }
    std::string resolved = nubo::resolve_reference("http://host:8080/a/b/c?q#f", text);
    if (resolved.compare(0, 5, "http:") != 0 && text.find(':') == std::string::npos)
        std::abort();               // without a scheme of its own, a reference keeps the base's
    return 0;
}
