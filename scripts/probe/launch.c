/* Runs a program with PROBE_START_NS set to the CLOCK_MONOTONIC time just before its exec, so a probe
 * inside can say how long after the exec something happened. Usage: launch PROGRAM [ARGS...] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: launch PROGRAM [ARGS...]\n");
        return 2;
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char start[32];
    snprintf(start, sizeof start, "%lld", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    setenv("PROBE_START_NS", start, 1);
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
