// nubo/tools/read_stdin.h: the whole of standard input, for the command-line tools.
#ifndef NUBO_TOOLS_READ_STDIN_H
#define NUBO_TOOLS_READ_STDIN_H

#include <cstdio>
#include <string>

// Appends standard input to *bytes up to its end; false (errno set) when reading it failed.
inline bool read_stdin(std::string* bytes)
{
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        bytes->append(buf, n);
    return !std::ferror(stdin);
}

#endif
