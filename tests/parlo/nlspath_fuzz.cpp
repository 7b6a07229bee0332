// tests/parlo/nlspath_fuzz.cpp: arbitrary NLSPATH values and catalog names for parlo_open's
// search, in a folder of a few catalogs. The file it opens must be the first that a plain
// expansion of the elements, tried in order, can open; a NULL must come from a file that is no
// catalog of the folder, or from none. Input: NLSPATH, a NUL byte, the name; neither may hold a
// '/', so that every path the search tries names something in the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parlo.h"

namespace {

// The fuzzing folder, the working directory while an input runs (and only then, so that
// libFuzzer's own relative paths keep their meaning), and the one to go back to.
int folder_fd = -1;
int home_fd = -1;

char folder[] = "/tmp/parlo-nlspath-fuzz-XXXXXX";

// The environment's NLSPATH entry, rewritten in place for each input: setenv would keep every
// value it replaced for the life of the process.
char nlspath_entry[(1 << 20) + 9] = "NLSPATH=";
constexpr std::size_t kNlspathAt = 8;

// The catalogs of the fuzzing folder: each holds the one entry who -> its own name.
const char* const kCatalogs[] = {"x.18c", "C", "n", "a;b.18c", "%.18c"};

// The path of one NLSPATH element, expanded as the search expands it, one directive at a time.
std::string expand(const std::string& elem, const std::string& name)
{
    std::string path;
    for (std::size_t i = 0; i < elem.size(); ++i) {
        if (elem[i] != '%') {
            path += elem[i];
        } else if (i + 1 < elem.size()) {
            char c = elem[++i];
            path += c == 'N' ? name + ".18c" : c == 'L' ? std::setlocale(LC_ALL, nullptr)
                                                      : std::string(1, c);
        }
    }
    return path;
}

struct Found {
    bool any = false;               // a path opened
    struct stat st{};
};

// What the search should stop at: the first expanded path that opens.
Found first_to_open(const std::string& nlspath, const std::string& name)
{
    Found found;
    for (std::size_t start = 0;;) {
        std::size_t semicolon = nlspath.find(';', start);
        std::string path = expand(nlspath.substr(start, semicolon - start), name);
        if (path.size() < PATH_MAX) {
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
            if (fd >= 0) {
                found.any = fstat(fd, &found.st) == 0;
                close(fd);
                return found;
            }
        }
        if (semicolon == std::string::npos)
            return found;
        start = semicolon + 1;
    }
}

bool is_our_catalog(const struct stat& st)
{
    for (const char* file : kCatalogs) {
        struct stat ours;
        if (stat(file, &ours) == 0 && ours.st_dev == st.st_dev && ours.st_ino == st.st_ino)
            return true;
    }
    return false;
}

void write_catalog(const char* file)
{
    std::string who = file;
    std::string bytes("\x7F" "18C\x01\x00\x00", 7);
    auto u64 = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u64(3);
    bytes += "who";
    u64(who.size());
    bytes += who;
    u64(1);
    std::FILE* fp = std::fopen(file, "wb");
    if (!fp || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()
        || std::fclose(fp) != 0)
        std::abort();
}

// Takes the fuzzing folder away when the run ends.
void remove_folder()
{
    for (const char* file : kCatalogs)
        unlinkat(folder_fd, file, 0);
    unlinkat(folder_fd, "not-a-catalog", 0);
    rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (!mkdtemp(folder) || home_fd < 0 || chdir(folder) != 0)
        std::abort();
    folder_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (folder_fd < 0 || putenv(nlspath_entry) != 0 || std::atexit(remove_folder) != 0)
        std::abort();
    for (const char* file : kCatalogs)
        write_catalog(file);
    std::FILE* fp = std::fopen("not-a-catalog", "wb");      // a file that opens and is refused
    if (!fp || std::fputs("plain text", fp) < 0 || std::fclose(fp) != 0 || folder_fd < 0
        || fchdir(home_fd) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    if (nul == std::string::npos)
        return 0;
    std::string nlspath = input.substr(0, nul);
    std::string name = input.substr(nul + 1);
    if (input.find('/') != std::string::npos || name.find('\0') != std::string::npos
        || nlspath.size() >= sizeof nlspath_entry - kNlspathAt)
        return 0;
    std::memcpy(nlspath_entry + kNlspathAt, nlspath.c_str(), nlspath.size() + 1);
    if (fchdir(folder_fd) != 0)
        std::abort();
    i18n* cat = parlo_open(name.c_str());
    Found want = first_to_open(nlspath, name);
    if (cat) {
        struct stat got;
        if (!want.any || fstat(fileno(cat->fp), &got) != 0 || got.st_dev != want.st.st_dev
            || got.st_ino != want.st.st_ino || !parlo_get(cat, "who", nullptr))
            std::abort();
        parlo_free(cat);
    } else if (want.any && S_ISREG(want.st.st_mode) && is_our_catalog(want.st)) {
        std::abort();
    }
    if (fchdir(home_fd) != 0)
        std::abort();
    return 0;
}
