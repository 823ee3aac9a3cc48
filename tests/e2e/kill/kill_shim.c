/* Preloaded into the game by the kill test (LD_PRELOAD), it ends the process without any
 * chance to clean up, as a player's kill or a crash would:
 *   ZEM_KILL_AFTER_US=n   SIGKILL n microseconds after the process started;
 *   ZEM_KILL_AT_WRITE=n   SIGKILL at the n-th write to the save (a file whose path contains
 *                         ".sqlite3"), before it is made; with ZEM_KILL_TORN=1 half of it is
 *                         written first;
 *   ZEM_COUNT_WRITES_TO=f writes the number of writes to the save into f when the process
 *                         exits normally. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static long killAt = -1;
static int torn = 0;
static long writes = 0;
static const char* countFile = NULL;

static void WriteCount(void) {
  FILE* f = fopen(countFile, "w");
  if (f) {
    fprintf(f, "%ld\n", writes);
    fclose(f);
  }
}

__attribute__((constructor)) static void Start(void) {
  const char* v = getenv("ZEM_KILL_AT_WRITE");
  killAt = v ? atol(v) : -1;
  v = getenv("ZEM_KILL_TORN");
  torn = v && v[0] == '1';
  countFile = getenv("ZEM_COUNT_WRITES_TO");
  if (countFile) atexit(WriteCount);
  v = getenv("ZEM_KILL_AFTER_US");
  if (v) {
    long us = atol(v);
    struct sigevent ev;
    memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGKILL;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0) {
      struct itimerspec when;
      memset(&when, 0, sizeof when);
      when.it_value.tv_sec = us / 1000000;
      when.it_value.tv_nsec = (us % 1000000) * 1000 + 1;
      timer_settime(timer, 0, &when, NULL);
    }
  }
}

static int IsSave(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strstr(path, ".sqlite3") != NULL;
}

/* Counts a write to the save; at the chosen one, kills (after half of it when torn). */
static void Before(int fd, size_t n, ssize_t (*half)(int, const void*, size_t, off_t), const void* buf, off_t off) {
  if (!IsSave(fd)) return;
  if (++writes != killAt) return;
  if (torn && n > 1 && half) half(fd, buf, n / 2, off);
  kill(getpid(), SIGKILL);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
  Before(fd, n, real, buf, off);
  return real(fd, buf, n, off);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) { return pwrite64(fd, buf, n, off); }

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  Before(fd, n, NULL, buf, 0);
  return real(fd, buf, n);
}
