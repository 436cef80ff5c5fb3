/*
 * Checks once whether WebKit's sandbox can start, by running bwrap with every namespace unshared
 * and the root bound read-only, launching xdg-dbus-proxy --version inside it. start_sandbox_check
 * spawns that child with its standard streams on /dev/null and records the pid or the spawn error
 * in the single function-local Check. sandbox_problem then waits for the child, starting it first
 * if needed, and turns a spawn error, a failed wait, a nonzero exit or a signal into a message.
 * The result is kept for later calls, and calling start early lets the child run before the answer
 * is needed.
 */
#include "shell/platform/sandbox_check.hpp"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "shell/web_sandbox.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): for posix_spawnp

namespace quarle::shell {
namespace {

// State of the one check. A pid of -1 means there is no child to wait for.
struct Check {
  bool started = false;
  pid_t pid = -1;
  int spawn_error = 0;
  bool done = false;
  std::optional<std::string> problem;
};

Check& check() {
  static Check c;
  return c;
}

}  // namespace

void start_sandbox_check() {
  Check& c = check();
  if (c.started) return;
  c.started = true;
  // What WebKit does first for each web process: the D-Bus proxy inside bubblewrap.
  const char* argv[] = {"bwrap", "--unshare-all",  "--die-with-parent", "--ro-bind", "/",
                        "/",     "xdg-dbus-proxy", "--version",         nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawn's historical signature
  c.spawn_error =
      posix_spawnp(&c.pid, "bwrap", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With no child, sandbox_problem reports spawn_error instead of waiting.
  if (c.spawn_error != 0) c.pid = -1;
}

const std::optional<std::string>& sandbox_problem() {
  Check& c = check();
  // An empty problem after done means the sandbox started.
  if (c.done) return c.problem;
  start_sandbox_check();
  c.done = true;
  if (c.pid < 0) {
    c.problem = c.spawn_error == ENOENT
                    ? std::string("bubblewrap (bwrap) is not installed")
                    : "bubblewrap could not be started: " + std::string(g_strerror(c.spawn_error));
    return c.problem;
  }
  int status = 0;
  pid_t waited = -1;
  // A signal arriving during the wait interrupts it with EINTR, so the wait is retried.
  do {
    waited = waitpid(c.pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // For example, ECHILD when the child was already reaped elsewhere; errno still holds waitpid's
  // error here.
  if (waited != c.pid) {
    c.problem = "the sandbox check was lost: " + std::string(g_strerror(errno));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    c.problem = WIFEXITED(status) ? "bubblewrap or xdg-dbus-proxy failed (exit status " +
                                        std::to_string(WEXITSTATUS(status)) + ")"
                                  : std::string("bubblewrap ended on a signal");
  }
  return c.problem;
}

}  // namespace quarle::shell
