// nubo/tools/sniff.cpp: nubo-sniff prints the canonical name of the encoding that
// Nubo_Sniff_Encoding chooses for the document on standard input.
// Usage: nubo-sniff [--transport LABEL] [--no-detect]
#include "nubo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "read_stdin.h"

int main(int argc, char** argv)
{
    const char* transport = nullptr;
    int detect = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--transport") && i + 1 < argc) {
            transport = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-detect")) {
            detect = 0;
        } else {
            std::fprintf(stderr, "usage: %s [--transport LABEL] [--no-detect] < DOCUMENT\n",
                         argv[0]);
            return 2;
        }
    }
    std::string document;
    if (!read_stdin(&document)) {
        std::perror("nubo-sniff: standard input");
        return 1;
    }
    std::printf("%s\n", Nubo_Sniff_Encoding(document.data(), document.size(), transport,
                                            detect));
    return 0;
}
