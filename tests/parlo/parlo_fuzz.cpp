// tests/parlo/parlo_fuzz.cpp: arbitrary bytes as the catalog file that parlo_open finds. An
// accepted file must give a complete handle whose lookups find the first of equal keys; any
// outcome must leave no descriptor open (the sanitizers watch the memory).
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

void check_handle(i18n* cat, std::size_t size)
{
    if (!cat->fp || !cat->index || !cat->handles)
        std::abort();
    std::size_t n = 0;
    for (; cat->index[n]; ++n) {
        if (!cat->handles[n])
            std::abort();
        const char* got = parlo_get(cat, cat->index[n], nullptr);
        std::size_t first = 0;
        while (std::strcmp(cat->index[first], cat->index[n]) != 0)
            ++first;
        if (got != cat->handles[first])
            std::abort();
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
