/* Preloaded into a program under measurement: appends the monotonic time and the URI of every
 * load-finished of the first web view that loads a URI, one line each, without changing the
 * program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = getenv("QUARLE_BENCH_PROBE_FILE");
  FILE* out = path ? fopen(path, "a") : NULL;
  if (out) {
    const char* uri = webkit_web_view_get_uri(view);
    fprintf(out, "%lld %s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, uri ? uri : "");
    fclose(out);
  }
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*) = NULL;
  if (!real)
    real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  static gboolean connected = FALSE;
  if (!connected) {
    connected = TRUE;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  real(view, uri);
}
