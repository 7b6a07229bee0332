// parlo/mkcat/main.cpp: parlo-mkcat, which compiles a PO file into a .18c catalog and dumps a
// catalog as PO text. The catalog is written to a temporary file and renamed into place.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog_format.h"
#include "loader.h"
#include "parlo.h"
#include "pelaro_version.h"
#include "po.h"

namespace {

constexpr int kFailed = 1;     // a file cannot be read or written, or a catalog is rejected
constexpr int kBadInput = 2;   // a usage error or an error in the PO file

const char kUsage[] =
    "Usage: parlo-mkcat IN.po OUT.18c\n"
    "       parlo-mkcat --dump IN.18c\n"
    "       parlo-mkcat --help | --version\n";

const char kHelp[] =
    "\n"
    "Compiles a GNU gettext PO file into a parlo message catalog, or prints a catalog as PO.\n"
    "\n"
    "  IN.po OUT.18c   each msgid becomes a key and its msgstr the value, in file order;\n"
    "                  the header entry, fuzzy entries and empty msgstr are left out.\n"
    "                  msgctxt, plural forms and a repeated msgid are errors.\n"
    "  --dump IN.18c   print the catalog's entries as PO text on standard output\n"
    "  --help          print this help\n"
    "  --version       print the version\n"
    "\n"
    "Errors are reported as FILE:LINE: message. Exit status: 0 on success, 1 when a file\n"
    "cannot be read or written or a catalog is rejected, 2 for a usage error or an error\n"
    "in the PO file; on any error OUT.18c is left as it was (or absent).\n";

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
using CatalogPtr = std::unique_ptr<i18n, void (*)(i18n*)>;

bool read_file(const char* path, std::string* text)
{
    FilePtr fp(std::fopen(path, "rb"), std::fclose);
    if (!fp)
        return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        text->append(buf, n);
    return !std::ferror(fp.get());
}

void put_u64(std::string* out, std::uint64_t v)
{
    for (unsigned i = 0; i < parlo::kLengthSize; ++i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string catalog_bytes(const std::vector<mkcat::Entry>& entries)
{
    std::string out(std::begin(parlo::kSignature), std::end(parlo::kSignature));
    out.append(std::begin(parlo::kVersion), std::end(parlo::kVersion));
    for (const mkcat::Entry& e : entries) {
        put_u64(&out, e.key.size());
        out += e.key;
        put_u64(&out, e.value.size());
        out += e.value;
    }
    put_u64(&out, entries.size());
    return out;
}

// Writes `bytes` to a temporary file beside `path`, then renames it over `path`, so that a
// failure never leaves a partial catalog behind.
bool write_atomically(const char* path, const std::string& bytes, std::string* err)
{
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        *err = std::strerror(errno);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    std::FILE* fp = fdopen(fd, "wb");
    bool ok = fp && fchmod(fd, 0666 & ~mask) == 0
              && std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    if (fp)
        ok = std::fclose(fp) == 0 && ok;
    else
        close(fd);
    ok = ok && std::rename(tmp.c_str(), path) == 0;
    if (!ok) {
        *err = std::strerror(errno);
        std::remove(tmp.c_str());
    }
    return ok;
}

int compile(const char* in, const char* out)
{
    std::string text;
    if (!read_file(in, &text)) {
        std::fprintf(stderr, "parlo-mkcat: %s: %s\n", in, std::strerror(errno));
        return kFailed;
    }
    std::vector<mkcat::Entry> entries;
    int line = 0;
    std::string err;
    if (!mkcat::parse_po(text, &entries, &line, &err)) {
        std::fprintf(stderr, "%s:%d: %s\n", in, line, err.c_str());
        return kBadInput;
    }
    if (!write_atomically(out, catalog_bytes(entries), &err)) {
        std::fprintf(stderr, "parlo-mkcat: %s: %s\n", out, err.c_str());
        return kFailed;
    }
    return 0;
}

// Warns about entries that compiling the dump again would not give back as they are.
void warn_lossy(const char* path, const i18n* cat)
{
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; cat->index[i]; ++i) {
        const char* key = cat->index[i];
        const char* what = nullptr;
        auto seen = first.emplace(key, i);
        if (!*key)
            what = "has an empty key, which PO reads as the header entry";
        else if (!seen.second)
            what = "repeats an earlier key, which lookups never reach";
        else if (!*cat->handles[i])
            what = "has an empty value, which PO reads as untranslated";
        if (what)
            std::fprintf(stderr, "parlo-mkcat: %s: entry %zu %s\n", path, i + 1, what);
    }
}

int dump(const char* path)
{
    CatalogPtr cat(parlo::new_handle(), parlo_free);
    if (!cat) {
        std::fprintf(stderr, "parlo-mkcat: out of memory\n");
        return kFailed;
    }
    cat->fp = std::fopen(path, "rb");
    if (!cat->fp) {
        std::fprintf(stderr, "parlo-mkcat: %s: %s\n", path, std::strerror(errno));
        return kFailed;
    }
    const char* why = "";
    if (!parlo::load_entries(cat.get(), &why)) {
        std::fprintf(stderr, "parlo-mkcat: %s: rejected: %s\n", path, why);
        return kFailed;
    }
    warn_lossy(path, cat.get());
    for (std::size_t i = 0; cat->index[i]; ++i) {
        std::printf("%smsgid %s\nmsgstr %s\n", i ? "\n" : "",
                    mkcat::po_quote(cat->index[i]).c_str(),
                    mkcat::po_quote(cat->handles[i]).c_str());
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "parlo-mkcat: standard output: %s\n", std::strerror(errno));
        return kFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--help") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::printf("parlo-mkcat %s\n", PARLO_VERSION);
        return 0;
    }
    if (argc == 3 && first == "--dump")
        return dump(argv[2]);
    if (argc == 3 && (first.empty() || first[0] != '-'))
        return compile(argv[1], argv[2]);
    if (first.size() > 1 && first[0] == '-' && first != "--dump")
        std::fprintf(stderr, "parlo-mkcat: unknown option '%s'\n", first.c_str());
    std::fputs(kUsage, stderr);
    return kBadInput;
}
