// tests/nubo/encoding_indexes.cpp: every pointer of the Encoding Standard's index files decodes
// to the file's code point through Nubo_Decode, in each encoding that uses the index, and a
// pointer that the file leaves out decodes to an error; with --tool, the same bytes go through
// nubo-decode in one stream an encoding. The decoders' tables are generated from these files
// and committed: this run is what holds the two together.
// Usage: encoding_indexes DIR [--tool PATH]   (DIR: the folder of the index-*.txt files)
#include "nubo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "conformance_runner.h"
#include "encoding_check.h"

namespace {

using Index = std::map<uint32_t, uint32_t>;     // pointer to code point

// How an encoding writes the pointers of an index, and what each decodes to.
struct Scheme {
    const char* index;          // index-INDEX.txt
    const char* encoding;
    uint32_t pointers;          // every pointer below this one is written and checked
    std::string (*bytes)(uint32_t pointer);
    std::string (*want)(const Index& index, uint32_t pointer, const std::string& bytes);
};

struct Case {
    const Scheme* scheme;
    Index index;
};

const char kFFFD[] = "\xEF\xBF\xBD";

std::string utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

uint32_t lookup(const Index& index, uint32_t pointer)
{
    auto it = index.find(pointer);
    return it == index.end() ? 0 : it->second;
}

// The index's code point; for a pointer it leaves out, one error, with an ASCII last byte
// read again after it.
std::string code_point_or_error(const Index& index, uint32_t pointer, const std::string& bytes)
{
    if (uint32_t cp = lookup(index, pointer))
        return utf8(cp);
    unsigned char last = static_cast<unsigned char>(bytes.back());
    return last < 0x80 ? kFFFD + bytes.substr(bytes.size() - 1) : kFFFD;
}

// ISO-2022-JP's pair is two bytes in 0x21 to 0x7E: an error takes both.
std::string code_point_or_one_error(const Index& index, uint32_t pointer, const std::string&)
{
    uint32_t cp = lookup(index, pointer);
    return cp ? utf8(cp) : kFFFD;
}

// Shift_JIS's pointers 8836 to 10715 are the private use area from U+E000, whatever the index.
std::string shift_jis_want(const Index& index, uint32_t pointer, const std::string& bytes)
{
    if (pointer >= 8836 && pointer <= 10715)
        return utf8(0xE000 + pointer - 8836);
    return code_point_or_error(index, pointer, bytes);
}

// Big5's four pointers that stand for two code points each.
std::string big5_want(const Index& index, uint32_t pointer, const std::string& bytes)
{
    switch (pointer) {
    case 1133: return utf8(0xCA) + utf8(0x304);
    case 1135: return utf8(0xCA) + utf8(0x30C);
    case 1164: return utf8(0xEA) + utf8(0x304);
    case 1166: return utf8(0xEA) + utf8(0x30C);
    }
    return code_point_or_error(index, pointer, bytes);
}

// index-gb18030-ranges-code-point, from the ranges of the file.
std::string ranges_want(const Index& ranges, uint32_t pointer, const std::string&)
{
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return kFFFD;
    if (pointer == 7457)
        return utf8(0xE7C7);
    auto range = std::prev(ranges.upper_bound(pointer));
    return utf8(range->second + pointer - range->first);
}

std::string single_byte(uint32_t pointer) { return std::string(1, char(0x80 + pointer)); }

std::string two_bytes(unsigned lead, unsigned trail)
{
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

// The bytes of a pointer, as each decoder computes the pointer back from them. Trail bytes
// skip 0x7F (Big5's, 0x7F to 0xA0).
std::string gb18030_pair(uint32_t p)
{
    return two_bytes(0x81 + p / 190, p % 190 + (p % 190 < 0x3F ? 0x40 : 0x41));
}

std::string big5_pair(uint32_t p)
{
    return two_bytes(0x81 + p / 157, p % 157 + (p % 157 < 0x3F ? 0x40 : 0x62));
}

std::string euc_kr_pair(uint32_t p) { return two_bytes(0x81 + p / 190, 0x41 + p % 190); }
std::string euc_jp_pair(uint32_t p) { return two_bytes(0xA1 + p / 94, 0xA1 + p % 94); }
std::string euc_jp_0212(uint32_t p) { return "\x8F" + euc_jp_pair(p); }

// Into JIS X 0208 and back to ASCII around each pair.
std::string iso_2022_jp_pair(uint32_t p)
{
    return "\x1B$B" + two_bytes(0x21 + p / 94, 0x21 + p % 94) + "\x1B(B";
}

std::string shift_jis_pair(uint32_t p)
{
    uint32_t lead = p / 188, trail = p % 188;
    return two_bytes(lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
}

std::string gb18030_four_bytes(uint32_t p)
{
    return {static_cast<char>(0x81 + p / 12600), static_cast<char>(0x30 + p / 1260 % 10),
            static_cast<char>(0x81 + p / 10 % 126), static_cast<char>(0x30 + p % 10)};
}

const Scheme kSchemes[] = {
#define SINGLE(index, encoding) {index, encoding, 128, single_byte, code_point_or_error}
    SINGLE("ibm866", "IBM866"), SINGLE("iso-8859-2", "ISO-8859-2"),
    SINGLE("iso-8859-3", "ISO-8859-3"), SINGLE("iso-8859-4", "ISO-8859-4"),
    SINGLE("iso-8859-5", "ISO-8859-5"), SINGLE("iso-8859-6", "ISO-8859-6"),
    SINGLE("iso-8859-7", "ISO-8859-7"), SINGLE("iso-8859-8", "ISO-8859-8"),
    SINGLE("iso-8859-8", "ISO-8859-8-I"), SINGLE("iso-8859-10", "ISO-8859-10"),
    SINGLE("iso-8859-13", "ISO-8859-13"), SINGLE("iso-8859-14", "ISO-8859-14"),
    SINGLE("iso-8859-15", "ISO-8859-15"), SINGLE("iso-8859-16", "ISO-8859-16"),
    SINGLE("koi8-r", "KOI8-R"), SINGLE("koi8-u", "KOI8-U"), SINGLE("macintosh", "macintosh"),
    SINGLE("windows-874", "windows-874"), SINGLE("windows-1250", "windows-1250"),
    SINGLE("windows-1251", "windows-1251"), SINGLE("windows-1252", "windows-1252"),
    SINGLE("windows-1253", "windows-1253"), SINGLE("windows-1254", "windows-1254"),
    SINGLE("windows-1255", "windows-1255"), SINGLE("windows-1256", "windows-1256"),
    SINGLE("windows-1257", "windows-1257"), SINGLE("windows-1258", "windows-1258"),
    SINGLE("x-mac-cyrillic", "x-mac-cyrillic"),
#undef SINGLE
    {"gb18030", "gb18030", 126 * 190, gb18030_pair, code_point_or_error},
    {"gb18030", "GBK", 126 * 190, gb18030_pair, code_point_or_error},
    {"gb18030-ranges", "gb18030", 126 * 10 * 126 * 10, gb18030_four_bytes, ranges_want},
    {"gb18030-ranges", "GBK", 126 * 10 * 126 * 10, gb18030_four_bytes, ranges_want},
    {"big5", "Big5", 126 * 157, big5_pair, big5_want},
    {"euc-kr", "EUC-KR", 126 * 190, euc_kr_pair, code_point_or_error},
    {"jis0208", "Shift_JIS", 60 * 188, shift_jis_pair, shift_jis_want},
    {"jis0208", "EUC-JP", 94 * 94, euc_jp_pair, code_point_or_error},
    {"jis0208", "ISO-2022-JP", 94 * 94, iso_2022_jp_pair, code_point_or_one_error},
    {"jis0212", "EUC-JP", 94 * 94, euc_jp_0212, code_point_or_error},
};

bool read_index(const std::filesystem::path& file, Index* index)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        char* end;
        unsigned long pointer = std::strtoul(line.c_str(), &end, 10);
        unsigned long cp = std::strtoul(end, &end, 16);
        if (cp == 0)
            return false;
        (*index)[static_cast<uint32_t>(pointer)] = static_cast<uint32_t>(cp);
    }
    return in.eof() && !index->empty();
}

std::string file_name(const Scheme& s) { return std::string("index-") + s.index + ".txt"; }

// A case for each encoding that uses the file's index.
bool load(const std::filesystem::path& file, std::vector<Case>* cases)
{
    std::string name = file.filename().string();
    Index index;
    if (!read_index(file, &index))
        return false;
    for (const Scheme& s : kSchemes)
        if (name == file_name(s))
            cases->push_back({&s, index});
    return !cases->empty();
}

// Each pointer on its own; the first few misses printed.
bool check(const std::string& file, size_t, const Case& c)
{
    const Scheme& s = *c.scheme;
    int misses = 0;
    for (uint32_t p = 0; p < s.pointers; ++p) {
        std::string bytes = s.bytes(p), want = s.want(c.index, p, bytes);
        std::string got = decode(bytes, s.encoding);
        if (got != want && ++misses <= 5)
            std::printf("FAIL %s in %s, pointer %u: %s\n  want: %s\n  got:  %s\n", file.c_str(),
                        s.encoding, p, hex(bytes).c_str(), hex(want).c_str(), hex(got).c_str());
    }
    if (misses > 5)
        std::printf("FAIL %s in %s: %d pointers in all\n", file.c_str(), s.encoding, misses);
    return misses == 0;
}

// Every pointer in one stream, a line each.
bool check_tool(const std::string& tool, const std::string& file, size_t, const Case& c)
{
    const Scheme& s = *c.scheme;
    std::string input, want, got;
    for (uint32_t p = 0; p < s.pointers; ++p) {
        std::string bytes = s.bytes(p);
        input += bytes + "\n";
        want += s.want(c.index, p, bytes) + "\n";
    }
    bool ran = run_with_input("'" + tool + "' '" + s.encoding + "'", input, &got);
    if (ran && got == want)
        return true;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    std::printf("FAIL (nubo-decode) %s in %s: %s, first difference at output byte %zu\n",
                file.c_str(), s.encoding, ran ? "ran" : "failed", at);
    return false;
}

// The tool's label handling: what it takes and what it refuses.
bool check_labels(const std::string& tool)
{
    std::string got, refused;
    bool ok = run_with_input("'" + tool + "' ' sHiFt_jis\t'", "\x93\xFA", &got) &&
              got == "\xE6\x97\xA5";
    ok = !run_with_input("'" + tool + "' no-such-label 2>&1", "", &refused) &&
         refused.find("no-such-label") != std::string::npos && ok;
    if (!ok)
        std::printf("FAIL (nubo-decode) labels: %s / %s\n", hex(got).c_str(), refused.c_str());
    return ok;
}

}  // namespace

// The index files that the schemes name, each once (index-iso-2022-jp-katakana.txt, which
// only the ISO-2022-JP encoder reads, is left out); a missing one fails.
int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--tool")) {
        std::fprintf(stderr, "usage: %s DIR [--tool PATH]\n", argv[0]);
        return 2;
    }
    const std::string tool = argc == 4 ? argv[3] : "";
    const ConformanceSuite<Case> suite = {".txt", "nubo-decode", load, check, check_tool};
    Tally direct, via_tool;
    std::vector<std::string> done;
    for (const Scheme& s : kSchemes) {
        if (std::find(done.begin(), done.end(), file_name(s)) != done.end())
            continue;
        done.push_back(file_name(s));
        run_conformance_file(suite, tool, std::filesystem::path(argv[1]) / file_name(s), &direct,
                             &via_tool);
    }
    if (!tool.empty()) {
        via_tool.count(check_labels(tool));
        std::printf("through nubo-decode: %d passed, %d failed\n", via_tool.passed,
                    via_tool.failed);
    }
    int passed = direct.passed + via_tool.passed, failed = direct.failed + via_tool.failed;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
