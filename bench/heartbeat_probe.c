/* Preloaded into a program under measurement: a heartbeat on the main thread's GLib main
 * context, one beat per millisecond at high priority. Whenever two beats are more than 4 ms
 * apart, something held the main thread: the probe appends "<from ns> <to ns>" (monotonic) to
 * the file named by QUARLE_BENCH_HEARTBEAT_FILE. The program itself is unchanged. */
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long last_beat;
static FILE* out;

static long long monotonic_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static gboolean beat(gpointer data) {
  (void)data;
  const long long now = monotonic_ns();
  if (now - last_beat > 4000000LL) {
    fprintf(out, "%lld %lld\n", last_beat, now);
    fflush(out);
  }
  last_beat = now;
  return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) static void start_heartbeat(void) {
  const char* path = getenv("QUARLE_BENCH_HEARTBEAT_FILE");
  if (path == NULL || *path == '\0') return;
  out = fopen(path, "a");
  if (out == NULL) return;
  /* Only this process: WebKit's helpers inherit the environment. */
  unsetenv("QUARLE_BENCH_HEARTBEAT_FILE");
  unsetenv("LD_PRELOAD");
  last_beat = monotonic_ns();
  g_timeout_add_full(G_PRIORITY_HIGH, 1, beat, NULL, NULL);
}
