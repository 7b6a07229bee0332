// tests/parlo/test_files.h: fixtures for the catalog tests: catalog bytes built by hand, a
// private working folder, NLSPATH set for one test, and a count of open descriptors.
#ifndef PARLO_TEST_FILES_H
#define PARLO_TEST_FILES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace parlo_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The eight bytes of `v`, least significant first.
std::string u64(std::uint64_t v);

// The 67 bytes of the two-entry catalog File -> Datei, Open -> Öffnen, written out by hand.
std::string worked_example();

// A well-formed catalog holding `entries` in this order.
std::string catalog(const Entries& entries);

// Writes `bytes` to `path`, making the folders on the way.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

int open_descriptors();

// A fresh folder that is the working directory while the object lives, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

// Sets NLSPATH (or unsets it, for nullptr) and puts the old value back on destruction.
class ScopedNlspath {
public:
    explicit ScopedNlspath(const char* value);
    ~ScopedNlspath();
    ScopedNlspath(const ScopedNlspath&) = delete;
    ScopedNlspath& operator=(const ScopedNlspath&) = delete;

private:
    bool had_;
    std::string old_;
};

}  // namespace parlo_test

#endif
