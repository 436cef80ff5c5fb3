#pragma once

// Internal to the shell: what a window shows when its web content process ends on its own
// (it crashed, ran out of memory, or could not start, for example when WebKit's sandbox is
// unavailable): one line on standard error, and in place of the page a short message with a
// button that starts a new process and reloads the page. Never a blank window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quarle::shell {

// Watches `view`, the only child of `window`, for as long as both live.
void watch_web_process(GtkWindow* window, WebKitWebView* view);

// Shows `text` in `window` in place of `view`, its only child; with `offer_reload`, a button
// puts the view back and reloads its page.
void show_page_notice(GtkWindow* window, WebKitWebView* view, const std::string& text,
                      bool offer_reload);

}  // namespace quarle::shell
