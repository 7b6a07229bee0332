// nubo/tools/decode.cpp: nubo-decode writes the bytes on standard input, decoded from the
// encoding that LABEL names, to standard output as UTF-8. The label is looked up as the
// Encoding Standard's "get an encoding" does (ASCII whitespace around it ignored, letters in any
// case), and a byte order mark at the start overrides it, as in the standard's decode.
// Usage: nubo-decode LABEL. Exit status: 0; 1 when reading, writing or memory fails; 2 for a
// wrong command line or a label that names no encoding.
#include "encoding.h"

#include "nubo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "read_stdin.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LABEL < BYTES\n", argv[0]);
        return 2;
    }
    const char* encoding = nubo::encoding_for_label(argv[1]);
    if (!encoding) {
        std::fprintf(stderr, "nubo-decode: \"%s\" is not the label of any encoding\n", argv[1]);
        return 2;
    }
    std::string bytes;
    if (!read_stdin(&bytes)) {
        std::perror("nubo-decode: standard input");
        return 1;
    }
    size_t length = 0;
    char* text = Nubo_Decode(bytes.data(), bytes.size(), encoding, &length);
    if (!text) {
        std::fprintf(stderr, "nubo-decode: out of memory\n");
        return 1;
    }
    bool written = std::fwrite(text, 1, length, stdout) == length && std::fflush(stdout) == 0;
    std::free(text);
    if (!written) {
        std::perror("nubo-decode: standard output");
        return 1;
    }
    return 0;
}
