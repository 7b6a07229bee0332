// tests/nubo/encoding_conformance.cpp: runs html5lib's encoding-sniffing tests against
// Nubo_Sniff_Encoding, with no transport label and no UTF-8 detection (the tests expect the
// windows-1252 fallback); with --tool, each case also goes through nubo-sniff --no-detect.
// Names compare case-insensitively. The tests of a scripted/ folder, if there is one, need a
// script engine to run document.write and are left out.
// Usage: encoding_conformance DIR [--tool PATH]
#include "nubo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "conformance_runner.h"

namespace {

struct Case {
    std::string data;       // the document's bytes
    std::string want;       // the encoding's name
};

// "#data\n" BYTES "\n#encoding\n" NAME "\n", case after case.
bool load_cases(const std::filesystem::path& file, std::vector<Case>* cases)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    const std::string data_mark = "#data\n", encoding_mark = "\n#encoding\n";
    size_t pos = 0;
    while ((pos = text.find(data_mark, pos)) != std::string::npos) {
        if (pos != 0 && text[pos - 1] != '\n') {
            pos += data_mark.size();
            continue;
        }
        size_t begin = pos + data_mark.size();
        size_t mark = text.find(encoding_mark, begin);
        if (mark == std::string::npos)
            return false;
        size_t name = mark + encoding_mark.size();
        size_t end = text.find('\n', name);
        if (end == std::string::npos)
            end = text.size();
        cases->push_back({text.substr(begin, mark - begin), text.substr(name, end - name)});
        pos = end;
    }
    return !cases->empty();
}

bool run_tool(const std::string& tool, const Case& c, std::string* got)
{
    bool ok = run_with_input("'" + tool + "' --no-detect", c.data, got);
    if (!got->empty() && got->back() == '\n')
        got->pop_back();
    return ok;
}

std::string show(const std::string& s)
{
    std::string out;
    for (unsigned char b : s.substr(0, 120)) {
        char buf[8];
        if (b < 0x20 || b >= 0x7F)
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
        else
            std::snprintf(buf, sizeof buf, "%c", b);
        out += buf;
    }
    return s.size() > 120 ? out + "..." : out;
}

// Case i of `file`, sniffed directly.
bool check(const std::string& file, size_t i, const Case& c)
{
    const char* got = Nubo_Sniff_Encoding(c.data.data(), c.data.size(), nullptr, 0);
    if (!strcasecmp(got, c.want.c_str()))
        return true;
    std::printf("FAIL %s #%zu\n  input: %s\n  want:  %s\n  got:   %s\n", file.c_str(), i,
                show(c.data).c_str(), c.want.c_str(), got);
    return false;
}

bool check_tool(const std::string& tool, const std::string& file, size_t i, const Case& c)
{
    std::string got;
    if (run_tool(tool, c, &got) && !strcasecmp(got.c_str(), c.want.c_str()))
        return true;
    std::printf("FAIL (nubo-sniff) %s #%zu\n  got: %s\n", file.c_str(), i, got.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const ConformanceSuite<Case> suite = {".dat", "nubo-sniff", load_cases, check, check_tool};
    return run_conformance(argc, argv, suite);
}
