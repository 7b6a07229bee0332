// tests/parlo/parlo_fuzz.cpp: arbitrary bytes as the catalog file that parlo_open finds. An
// accepted file must give a complete handle whose lookups agree with a plain first-match scan;
// any outcome must leave no descriptor open (the sanitizers watch the memory).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parlo.h"

namespace {

int catalog_fd = -1;

int lowest_free_descriptor()
{
    int fd = dup(0);
    close(fd);
    return fd;
}

// The first value whose key is `key`, by a plain scan of the handle's arrays.
const char* first_match(const i18n* cat, const char* key)
{
    for (std::size_t i = 0; cat->index[i]; ++i) {
        if (std::strcmp(cat->index[i], key) == 0)
            return cat->handles[i];
    }
    return nullptr;
}

void check_lookup(i18n* cat, const std::string& key)
{
    if (parlo_get(cat, key.c_str(), nullptr) != first_match(cat, key.c_str()))
        std::abort();
}

// Every key, and keys near each one, must give what a plain first-match scan gives.
void check_handle(i18n* cat, std::size_t size)
{
    if (!cat->fp || !cat->index || !cat->handles)
        std::abort();
    std::size_t n = 0;
    for (; cat->index[n]; ++n) {
        if (!cat->handles[n])
            std::abort();
        std::string key = cat->index[n];
        check_lookup(cat, key);
        check_lookup(cat, key + "x");
        if (!key.empty()) {
            check_lookup(cat, key.substr(1));
            check_lookup(cat, key.substr(0, key.size() - 1));
        }
    }
    if (cat->handles[n] || n * 16 + 15 > size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    catalog_fd = memfd_create("catalog", 0);
    if (catalog_fd < 0)
        std::abort();
    std::string path = "/proc/self/fd/" + std::to_string(catalog_fd);
    setenv("NLSPATH", path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(catalog_fd, 0) != 0
        || pwrite(catalog_fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    int free_fd = lowest_free_descriptor();
    if (i18n* cat = parlo_open("fuzz")) {
        check_handle(cat, size);
        parlo_free(cat);
    }
    if (lowest_free_descriptor() != free_fd)
        std::abort();
    return 0;
}
