// SPDX-License-Identifier: Apache-2.0 OR MIT
// Runs a command and checks its peak resident memory:
//
//   peak_rss LIMIT_KIB COMMAND [ARGS...]
//
// Prints "peak RSS: N KiB" on stderr. Exit status: the command's own when
// it exits normally within the limit, 3 when its peak was over LIMIT_KIB,
// 4 when it could not be run or was killed by a signal.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: peak_rss LIMIT_KIB COMMAND [ARGS...]\n", stderr);
        return 4;
    }
    const long limit = std::strtol(argv[1], nullptr, 10);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
    if (err != 0) {
        std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[2], std::strerror(err));
        return 4;
    }
    int status = 0;
    struct rusage ru {};
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) {
            std::perror("peak_rss: wait4");
            return 4;
        }
    }
    // ru_maxrss is in KiB on Linux, for the waited-for child alone.
    std::fprintf(stderr, "peak RSS: %ld KiB\n", ru.ru_maxrss);
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "peak_rss: %s was killed by a signal\n", argv[2]);
        return 4;
    }
    if (ru.ru_maxrss > limit) {
        std::fprintf(stderr, "peak_rss: %ld KiB is over the limit of %ld KiB\n", ru.ru_maxrss, limit);
        return 3;
    }
    return WEXITSTATUS(status);
}
