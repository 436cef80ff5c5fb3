/* Preloaded into a program under measurement: a heartbeat on the main thread's GLib main
 * context, one beat per millisecond at high priority. Whenever two beats are more than 4 ms
 * apart, something held the main thread: the probe appends "<from ns> <to ns>" (monotonic) to
 * the file named by QUARLE_BENCH_HEARTBEAT_FILE. The program itself is unchanged.
 *
 * With QUARLE_BENCH_STACKS_FILE set too, a watchdog thread samples the main thread's stack every
 * 8 ms while a beat is late, so that the work holding the main thread can be named. */
#include <execinfo.h>
#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static volatile long long last_beat;
static FILE* out;
static int stacks_fd = -1;
static pthread_t main_thread;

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

/* Runs on the main thread, interrupted: only async-signal-safe calls. */
static void sample_stack(int signal_number) {
  (void)signal_number;
  void* frames[48];
  const int depth = backtrace(frames, 48);
  char line[64];
  const int length = snprintf(line, sizeof line, "sample %lld\n", monotonic_ns());
  if (length > 0) (void)!write(stacks_fd, line, (size_t)length);
  backtrace_symbols_fd(frames, depth, stacks_fd);
}

static void* watchdog(void* data) {
  (void)data;
  long long last_sample = 0;
  for (;;) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
    const long long now = monotonic_ns();
    if (now - last_beat > 8000000LL && now - last_sample > 8000000LL) {
      last_sample = now;
      pthread_kill(main_thread, SIGPROF);
    }
  }
  return NULL;
}

static void start_sampling(const char* path) {
  stacks_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (stacks_fd < 0) return;
  void* warm[1];
  backtrace(warm, 1); /* loads libgcc before any signal arrives */
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = sample_stack;
  action.sa_flags = SA_RESTART;
  sigaction(SIGPROF, &action, NULL);
  main_thread = pthread_self();
  pthread_t thread;
  if (pthread_create(&thread, NULL, watchdog, NULL) == 0) pthread_detach(thread);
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
  const char* stacks = getenv("QUARLE_BENCH_STACKS_FILE");
  if (stacks != NULL && *stacks != '\0') start_sampling(stacks);
  unsetenv("QUARLE_BENCH_STACKS_FILE");
  g_timeout_add_full(G_PRIORITY_HIGH, 1, beat, NULL, NULL);
}
