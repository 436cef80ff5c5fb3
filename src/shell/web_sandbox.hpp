#pragma once

// Pages run in WebKit's sandbox, which needs bubblewrap, xdg-dbus-proxy and unprivileged user
// namespaces. If it cannot start, WebKit aborts the whole program at the first page load, so the
// program checks first: a child process runs xdg-dbus-proxy under bubblewrap with every
// namespace unshared, while GTK starts. Without a working sandbox the program says so (one line
// on standard error, and in its window) and loads no page.

namespace quarle::shell {

// Starts the check. Call at the top of main, before any thread starts; the result is taken when
// the first window loads its page.
void start_sandbox_check();

}  // namespace quarle::shell
