// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-bench-run: runs one program as a whole process and reports its wall time, processor time and peak memory.
//   mervo-bench-run RESULT PROGRAM [ARGUMENTS...]   standard input and output stay the program's own; RESULT gets
//   one JSON line: {"seconds":..., "user":..., "sys":..., "peak_kb":..., "status":...}
// The program is started from this small process, not from the benchmark's Python driver: after fork and exec the
// kernel keeps the parent's resident high-water mark in the child's ru_maxrss, so a child of a large driver reports
// the driver's memory as its own. Forked from here it starts from this process's few hundred kilobytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mervo-bench-run RESULT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "mervo-bench-run: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    }
    const double seconds = Now() - start;
    FILE* result = std::fopen(argv[1], "w");
    if (!result) {
        std::perror(argv[1]);
        return 2;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(result, "{\"seconds\": %.6f, \"user\": %.6f, \"sys\": %.6f, \"peak_kb\": %ld, \"status\": %d}\n",
                 seconds, Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss, code);
    std::fclose(result);
    return code;
}
