// tests/nubo/conformance_runner.h: the main() of an html5lib conformance run: lists the test
// files of a folder, runs each file's cases directly and, with --tool, through a tool too (one
// process a case, its input on standard input), and prints a count per file, one for the tool
// and the closing "N passed, N failed".
// Usage of a run: NAME DIR [--tool PATH]. Each run brings its own case loading and comparison.
#ifndef TESTS_NUBO_CONFORMANCE_RUNNER_H
#define TESTS_NUBO_CONFORMANCE_RUNNER_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

template <class Case>
struct ConformanceSuite {
    const char* extension = "";         // of the test files, ".dat"
    const char* tool_name = "";         // as the tool's count names it
    /// Fills `cases` from one file; false when the file cannot be read.
    std::function<bool(const std::filesystem::path& file, std::vector<Case>* cases)> load;
    /// Runs case i of `file` directly; on a mismatch prints why and returns false.
    std::function<bool(const std::string& file, size_t i, const Case& c)> check;
    /// The same through the tool at `tool`.
    std::function<bool(const std::string& tool, const std::string& file, size_t i,
                       const Case& c)> check_tool;
    /// Whether case i of a file of `count` goes through the tool as well: all of them unless
    /// the suite says otherwise.
    std::function<bool(size_t i, size_t count)> through_tool = [](size_t, size_t) {
        return true;
    };
};

// Runs `command`, a shell command line, with `input` (held in a file meanwhile) on its standard
// input; what it prints in *output. False when it cannot run or exits other than with 0.
inline bool run_with_input(const std::string& command, const std::string& input,
                           std::string* output)
{
    char path[] = "/tmp/nubo-conformance-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return false;
    bool wrote = write(fd, input.data(), input.size()) == ssize_t(input.size());
    close(fd);
    std::string line = command + " < " + path;
    FILE* p = wrote ? popen(line.c_str(), "r") : nullptr;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output->append(buf, n);
    bool ok = p && pclose(p) == 0;
    unlink(path);
    return ok;
}

// Passes and failures.
struct Tally {
    int passed = 0, failed = 0;

    void count(bool ok) { ++(ok ? passed : failed); }
};

// The cases of one file, counted into `direct` and `via_tool`; the file's own count printed.
template <class Case>
void run_conformance_file(const ConformanceSuite<Case>& suite, const std::string& tool,
                          const std::filesystem::path& path, Tally* direct, Tally* via_tool)
{
    const std::string file = path.filename().string();
    std::vector<Case> cases;
    if (!suite.load(path, &cases)) {
        std::printf("%s: cannot read the tests\n", file.c_str());
        ++direct->failed;
        return;
    }
    Tally here;
    for (size_t i = 0; i < cases.size(); ++i) {
        here.count(suite.check(file, i, cases[i]));
        if (!tool.empty() && suite.through_tool(i, cases.size()))
            via_tool->count(suite.check_tool(tool, file, i, cases[i]));
    }
    std::printf("%s: %d passed, %d failed\n", file.c_str(), here.passed, here.failed);
    direct->passed += here.passed;
    direct->failed += here.failed;
}

// The whole run over argv's folder; main()'s exit status (0 when every case passed).
template <class Case>
int run_conformance(int argc, char** argv, const ConformanceSuite<Case>& suite)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--tool")) {
        std::fprintf(stderr, "usage: %s DIR [--tool PATH]\n", argv[0]);
        return 2;
    }
    std::string tool = argc == 4 ? argv[3] : "";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec))
        if (entry.is_regular_file() && entry.path().extension() == suite.extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (ec || files.empty()) {
        std::fprintf(stderr, "no %s files in %s\n", suite.extension, argv[1]);
        std::printf("0 passed, 1 failed\n");
        return 1;
    }

    Tally direct, via_tool;
    for (const auto& file : files)
        run_conformance_file(suite, tool, file, &direct, &via_tool);
    if (!tool.empty())
        std::printf("through %s: %d passed, %d failed\n", suite.tool_name, via_tool.passed,
                    via_tool.failed);
    int passed = direct.passed + via_tool.passed, failed = direct.failed + via_tool.failed;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

#endif
