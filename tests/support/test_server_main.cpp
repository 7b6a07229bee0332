// tests/support/test_server_main.cpp: the pelaro-testserver program around TestServer.
// Prints the port once it listens; serves until standard input ends or SIGTERM/SIGINT arrives.
#include "test_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    int saved = errno;
    char byte = 1;
    ssize_t ignored = write(signal_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

int usage_error(const std::string& what)
{
    std::fprintf(stderr, "pelaro-testserver: %s\n", what.c_str());
    return 2;
}

// Returns once standard input has reached its end or a stop signal arrived.
void wait_for_end()
{
    char buf[4096];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[1].revents)
            return;
        if (fds[0].revents) {
            ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    TestServer server;
    std::string err;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt != "--root" && opt != "--routes" && opt != "--log")
            return usage_error("unknown option " + opt +
                               " (usage: pelaro-testserver [--root DIR] [--routes FILE]"
                               " [--log FILE])");
        if (i + 1 >= argc)
            return usage_error(opt + " needs an argument");
        std::string value = argv[++i];
        struct stat st;
        if (opt == "--root" && (stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return usage_error("--root " + value + " is not a folder");
        if (opt == "--root")
            server.set_root(value);
        else if (opt == "--routes" && !server.load_routes(value, &err))
            return usage_error(err);
        else if (opt == "--log" && !server.set_log(value, &err))
            return usage_error(err);
    }
    if (pipe2(signal_pipe, O_CLOEXEC) < 0)
        return usage_error(std::string("pipe: ") + std::strerror(errno));
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (!server.start(&err))
        return usage_error(err);
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    wait_for_end();
    server.stop();
    return 0;
}
