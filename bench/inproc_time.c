/* Times a native Linux program inside its own process, as the Windows side's benchmark programs
 * time themselves: loaded with LD_PRELOAD, it notes the monotonic clock when the loader runs its
 * initialisers (the program and its libraries are mapped by then, its main has not started) and
 * again when the process runs its exit handlers, and writes the milliseconds between them to the
 * file named by MINIZUM_INPROC_TIME ("1234.567\n"). Process creation, loading and the kernel's
 * teardown are outside both marks. Only the process itself writes: the variable is taken out of
 * its environment, and a forked child stays silent. A program that ends without exit handlers
 * (_exit, a signal) writes nothing, and the benchmark reports that.
 *   cc -O2 -shared -fPIC -o inproc_time.so inproc_time.c
 *   MINIZUM_INPROC_TIME=/tmp/t LD_PRELOAD=./inproc_time.so adb install app.apk */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static struct timespec started;
static char path[4096];
static pid_t self;

__attribute__((constructor)) static void mark_start(void) {
    const char* wanted = getenv("MINIZUM_INPROC_TIME");
    if (wanted && strlen(wanted) < sizeof(path)) strcpy(path, wanted);
    unsetenv("MINIZUM_INPROC_TIME");
    self = getpid();
    clock_gettime(CLOCK_MONOTONIC, &started);
}

__attribute__((destructor)) static void mark_end(void) {
    struct timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    if (!path[0] || getpid() != self) return;
    FILE* out = fopen(path, "w");
    if (!out) return;
    fprintf(out, "%.3f\n", (ended.tv_sec - started.tv_sec) * 1e3 + (ended.tv_nsec - started.tv_nsec) / 1e6);
    fclose(out);
}
