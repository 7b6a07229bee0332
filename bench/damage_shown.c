/* bench/damage_shown.c: times programs from exec to the moment their window is shown, by the
 * X server's damage events: the last drawing on the screen before it stays quiet.
 *
 * Usage: damage_shown LIMIT_MS, under the display to watch. It stays connected for its whole
 * run (an Xvfb whose last client leaves resets itself, and the next connection then waits),
 * and reads one run a line from standard input: how long the screen must stay quiet (ms),
 * an output file for the program's standard output ("-" for none), then the program and its
 * arguments, all separated by tabs. For each run it first waits until the screen has been
 * quiet for 200 ms (the last run's window going away), takes the clock, starts the program
 * (standard input and error on /dev/null), and watches the damage on the root window (which
 * covers every window drawn on it) until the screen has been quiet for the given time after a
 * drawing, or LIMIT_MS have passed; then it stops the program (SIGTERM to the pid it started,
 * then SIGKILL) and writes one line:
 *   START_US FIRST_US LAST_US DAMAGES STATUS
 * the clock at exec and at the first and last damage (microseconds since the epoch, as Tcl's
 * clock microseconds; 0 when nothing was drawn), the number of damage events, and the
 * program's exit status (-1 when it was stopped). A program that ends by itself is watched
 * for the quiet time more. Ends at the end of its input. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

enum { kMaxWords = 64, kLineMax = 8192 };

static Display* display;
static int damage_event;
static Damage damage;

static long long now_us(void)
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return tv.tv_sec * 1000000LL + tv.tv_usec;
}

/* Reads the damage events that have arrived; returns how many, the clock of the last in *at. */
static int drain(long long* at)
{
    int count = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damage_event + XDamageNotify) {
            *at = now_us();
            ++count;
        }
    }
    if (count)
        XDamageSubtract(display, damage, None, None);
    XFlush(display);
    return count;
}

/* Waits up to `ms` for X input. */
static void wait_input(long long ms)
{
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    if (ms < 0)
        ms = 0;
    poll(&fd, 1, (int)ms);
}

/* Waits until no damage has come for quiet_ms, at most limit_ms in all. */
static void settle(long long quiet_ms, long long limit_ms)
{
    long long start = now_us(), last = start;
    while (now_us() - start < limit_ms * 1000) {
        if (drain(&last) == 0 && now_us() - last >= quiet_ms * 1000)
            return;
        wait_input(quiet_ms - (now_us() - last) / 1000);
    }
}

static int split(char* line, char* words[])
{
    int n = 0;
    for (char* word = strtok(line, "\t\n"); word && n < kMaxWords - 1;
         word = strtok(NULL, "\t\n"))
        words[n++] = word;
    words[n] = NULL;
    return n;
}

static void run(char* words[], long long limit_ms)
{
    long long quiet_ms = atoll(words[0]);
    ++words;
    settle(200, limit_ms);
    const char* out = words[0];
    long long start = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDWR);
        int to = open(strcmp(out, "-") == 0 ? "/dev/null" : out, O_WRONLY | O_CREAT | O_TRUNC,
                      0644);
        if (in < 0 || to < 0)
            _exit(126);
        dup2(in, 0);
        dup2(to, 1);
        dup2(in, 2);
        close(ConnectionNumber(display));
        execvp(words[1], words + 1);
        _exit(127);
    }
    long long first = 0, last = 0, ended = 0;
    int damages = 0, status = -1;
    while (now_us() - start < limit_ms * 1000) {
        long long at = 0;
        int count = drain(&at);
        if (count) {
            if (!damages)
                first = at;
            last = at;
            damages += count;
        }
        long long quiet_since = damages ? last : ended;
        if (quiet_since && now_us() - quiet_since >= quiet_ms * 1000)
            break;
        int child_status;
        if (!ended && waitpid(pid, &child_status, WNOHANG) == pid) {
            status = WIFEXITED(child_status) ? WEXITSTATUS(child_status) : 128;
            ended = now_us();
        }
        wait_input(quiet_since ? quiet_ms - (now_us() - quiet_since) / 1000 : 5);
    }
    if (!ended) {
        kill(pid, SIGTERM);
        int child_status;
        for (int i = 0; i < 200 && waitpid(pid, &child_status, WNOHANG) != pid; ++i) {
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, NULL);
            if (i == 199) {
                kill(pid, SIGKILL);
                waitpid(pid, NULL, 0);
            }
        }
    }
    printf("%lld %lld %lld %d %d\n", start, first, last, damages, status);
    fflush(stdout);
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIMIT_MS\n", argv[0]);
        return 2;
    }
    long long limit_ms = atoll(argv[1]);
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    int error_base;
    if (!XDamageQueryExtension(display, &damage_event, &error_base)) {
        fprintf(stderr, "%s: the display has no DAMAGE extension\n", argv[0]);
        return 1;
    }
    damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    char line[kLineMax];
    while (fgets(line, sizeof line, stdin)) {
        char* words[kMaxWords];
        if (split(line, words) >= 3)
            run(words, limit_ms);
        else {
            printf("0 0 0 0 -2\n");
            fflush(stdout);
        }
    }
    return 0;
}
