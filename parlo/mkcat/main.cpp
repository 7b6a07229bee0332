// parlo/mkcat/main.cpp: parlo-mkcat, which compiles a PO file into a .18c catalog and dumps a
// catalog as PO text in UTF-8. The PO file is read as a stream; the catalog is written to a
// temporary file and renamed into place.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog_format.h"
#include "charset.h"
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
    "                  msgctxt, plural forms and a repeated msgid are errors. The text is\n"
    "                  converted to UTF-8 from the charset of the header's Content-Type;\n"
    "                  without one (or with charset=CHARSET) the file must be UTF-8.\n"
    "  --dump IN.18c   print the catalog's entries as PO text in UTF-8 on standard output\n"
    "  --help          print this help\n"
    "  --version       print the version\n"
    "\n"
    "Errors are reported as FILE:LINE: message. Exit status: 0 on success, 1 when a file\n"
    "cannot be read or written or a catalog is rejected, 2 for a usage error or an error\n"
    "in the PO file; on any error OUT.18c is left as it was (or absent).\n";

// The header entry of a dump: a catalog holds UTF-8.
const char kDumpHeader[] = "Content-Type: text/plain; charset=UTF-8\n";

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
using CatalogPtr = std::unique_ptr<i18n, void (*)(i18n*)>;

bool put_u64(std::FILE* out, std::uint64_t v)
{
    unsigned char b[parlo::kLengthSize];
    for (unsigned i = 0; i < sizeof b; ++i)
        b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    return std::fwrite(b, 1, sizeof b, out) == sizeof b;
}

bool put_bytes(std::FILE* out, const void* bytes, std::size_t n)
{
    return std::fwrite(bytes, 1, n, out) == n;
}

bool write_catalog(std::FILE* out, const std::vector<mkcat::Entry>& entries)
{
    bool ok = put_bytes(out, parlo::kSignature, sizeof parlo::kSignature)
              && put_bytes(out, parlo::kVersion, sizeof parlo::kVersion);
    for (auto e = entries.begin(); ok && e != entries.end(); ++e) {
        ok = put_u64(out, e->key.size()) && put_bytes(out, e->key.data(), e->key.size())
             && put_u64(out, e->value.size())
             && put_bytes(out, e->value.data(), e->value.size());
    }
    return ok && put_u64(out, entries.size());
}

// Writes the catalog to a temporary file beside `path`, then renames it over `path`, so that a
// failure never leaves a partial catalog behind.
bool write_atomically(const char* path, const std::vector<mkcat::Entry>& entries,
                      std::string* err)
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
    bool ok = fp && fchmod(fd, 0666 & ~mask) == 0 && write_catalog(fp, entries);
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

// Reads the PO file `in` as it comes, a buffer at a time, into `entries`.
int read_po(const char* in, std::vector<mkcat::Entry>* entries)
{
    FilePtr fp(std::fopen(in, "rb"), std::fclose);
    if (!fp) {
        std::fprintf(stderr, "parlo-mkcat: %s: %s\n", in, std::strerror(errno));
        return kFailed;
    }
    mkcat::PoReader reader(entries);
    static char buf[1 << 16];
    bool parsed = true;
    for (std::size_t n; parsed && (n = std::fread(buf, 1, sizeof buf, fp.get())) > 0;)
        parsed = reader.feed(buf, n);
    if (parsed && std::ferror(fp.get())) {
        std::fprintf(stderr, "parlo-mkcat: %s: %s\n", in, std::strerror(errno));
        return kFailed;
    }
    if (!parsed || !reader.finish()) {
        std::fprintf(stderr, "%s:%" PRIu64 ": %s\n", in, reader.line(), reader.error().c_str());
        return kBadInput;
    }
    return 0;
}

int compile(const char* in, const char* out)
{
    std::vector<mkcat::Entry> entries;
    if (int status = read_po(in, &entries))
        return status;
    std::string err;
    if (!write_atomically(out, entries, &err)) {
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
        std::size_t bad = 0;
        auto seen = first.emplace(key, i);
        if (!*key)
            what = "has an empty key, which PO keeps for the header entry: it is left out";
        else if (!seen.second)
            what = "repeats an earlier key, which lookups never reach";
        else if (!*cat->handles[i])
            what = "has an empty value, which PO reads as untranslated";
        else if (!mkcat::is_utf8(key, &bad) || !mkcat::is_utf8(cat->handles[i], &bad))
            what = "is not UTF-8, which the dump declares";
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
    std::printf("msgid \"\"\nmsgstr %s\n", mkcat::po_quote(kDumpHeader).c_str());
    for (std::size_t i = 0; cat->index[i]; ++i) {
        if (*cat->index[i]) {
            std::printf("\nmsgid %s\nmsgstr %s\n", mkcat::po_quote(cat->index[i]).c_str(),
                        mkcat::po_quote(cat->handles[i]).c_str());
        }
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
