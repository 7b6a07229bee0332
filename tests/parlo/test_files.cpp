// tests/parlo/test_files.cpp: the catalog test fixtures.
#include "test_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace parlo_test {

std::string u64(std::uint64_t v)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

std::string worked_example()
{
    static const unsigned char bytes[] = {
        0x7f, 0x31, 0x38, 0x43, 0x01, 0x00, 0x00,
        0x04, 0, 0, 0, 0, 0, 0, 0, 0x46, 0x69, 0x6c, 0x65,
        0x05, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x61, 0x74, 0x65, 0x69,
        0x04, 0, 0, 0, 0, 0, 0, 0, 0x4f, 0x70, 0x65, 0x6e,
        0x07, 0, 0, 0, 0, 0, 0, 0, 0xc3, 0x96, 0x66, 0x66, 0x6e, 0x65, 0x6e,
        0x02, 0, 0, 0, 0, 0, 0, 0,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string catalog(const Entries& entries)
{
    std::string out("\x7F" "18C" "\x01\x00\x00", 7);
    for (const auto& e : entries)
        out += u64(e.first.size()) + e.first + u64(e.second.size()) + e.second;
    return out + u64(entries.size());
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int open_descriptors()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* e = readdir(dir))
        n += e->d_name[0] != '.';
    closedir(dir);
    return n - 1;                   // the descriptor of the listing itself
}

TempDir::TempDir()
{
    old_cwd_ = std::filesystem::current_path().string();
    std::string tmpl = (std::filesystem::temp_directory_path() / "parlo-test-XXXXXX").string();
    if (mkdtemp(&tmpl[0]))
        path_ = tmpl;
    std::filesystem::current_path(path_);
}

TempDir::~TempDir()
{
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedNlspath::ScopedNlspath(const char* value)
{
    const char* old = std::getenv("NLSPATH");
    had_ = old != nullptr;
    if (old)
        old_ = old;
    if (value)
        setenv("NLSPATH", value, 1);
    else
        unsetenv("NLSPATH");
}

ScopedNlspath::~ScopedNlspath()
{
    if (had_)
        setenv("NLSPATH", old_.c_str(), 1);
    else
        unsetenv("NLSPATH");
}

}  // namespace parlo_test
