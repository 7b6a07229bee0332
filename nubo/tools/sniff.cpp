// nubo/tools/sniff.cpp: nubo-sniff prints the canonical name of the encoding that
// Nubo_Sniff_Encoding chooses for the document on standard input.
// Usage: nubo-sniff [--content-type VALUE] [--no-detect]
#include "nubo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "read_stdin.h"

int main(int argc, char** argv)
{
    const char* content_type = nullptr;
    int detect = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--content-type") && i + 1 < argc) {
            content_type = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-detect")) {
            detect = 0;
        } else {
            std::fprintf(stderr, "usage: %s [--content-type VALUE] [--no-detect] < DOCUMENT\n",
                         argv[0]);
            return 2;
        }
    }
    std::string document;
    if (!read_stdin(&document)) {
        std::perror("nubo-sniff: standard input");
        return 1;
    }
    std::printf("%s\n", Nubo_Sniff_Encoding(document.data(), document.size(),
                                            content_type, detect));
    return 0;
}
