#include "services/desktop_launcher.hpp"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace quarle::services {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a launcher gets to show that it works, and how often it is looked at meanwhile.
constexpr auto kWatchWindow = 250ms;
constexpr auto kPollStep = 10ms;

using Argv = std::vector<std::string>;

std::string os_error(int err) {
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

// A readable command line for messages: every argument double-quoted.
std::string command_line(const Argv& argv) {
  std::string out;
  for (const auto& arg : argv) {
    if (!out.empty()) out += ' ';
    out += '"';
    for (const char c : arg) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "wait status: " + std::to_string(status);
}

struct SpawnAttr {
  posix_spawnattr_t value;
  int error = posix_spawnattr_init(&value);
  SpawnAttr() = default;
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() {
    if (error == 0) posix_spawnattr_destroy(&value);
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t value;
  int error = posix_spawn_file_actions_init(&value);
  SpawnActions() = default;
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (error == 0) posix_spawn_file_actions_destroy(&value);
  }
};

// Starts one child from an argument vector, searching PATH, without a shell. The child keeps
// only stdin, stdout and stderr, and starts with an empty signal mask and default handlers.
util::Result<pid_t> start_child(const Argv& argv) {
  for (const auto& arg : argv) {
    if (arg.find('\0') != std::string::npos) return util::fail("argument contains a NUL byte");
  }
  SpawnAttr attr;
  SpawnActions actions;
  int err = attr.error != 0 ? attr.error : actions.error;
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr.value, &no_signals);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attr.value, &all_signals);
  if (err == 0) {
    err = posix_spawnattr_setflags(&attr.value, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
  if (err != 0) return util::fail(os_error(err));

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  err = posix_spawnp(&pid, args[0], &actions.value, &attr.value, args.data(), environ);
  if (err != 0) return util::fail(os_error(err));
  return pid;
}

// Collects the status of a launcher left running, so that it leaves no zombie behind.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
    // No thread to be had: the launcher stays a zombie once it ends, which is harmless.
  }
}

// Watches a started launcher for the rest of its window. It works when it exits cleanly in
// the window or is still running at its end; it fails when it exits with any other status.
util::Result<void> watch_child(pid_t pid, Clock::time_point started, const Argv& argv) {
  const auto deadline = started + kWatchWindow;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      return util::fail("Launcher " + command_line(argv) + " failed with " +
                        describe_status(status));
    }
    if (done < 0) {
      if (errno == EINTR) continue;
      return util::fail(os_error(errno));
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      reap_in_background(pid);
      return {};
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kPollStep));
  }
}

}  // namespace

util::Result<void> open_with_desktop(std::string_view target,
                                     std::optional<std::string_view> program) {
  const std::string arg(target);
  std::vector<Argv> launchers;
  if (program) {
    launchers.push_back({std::string(*program), arg});
  } else {
    launchers = {{"xdg-open", arg},  {"gio", "open", arg}, {"gnome-open", arg},
                 {"kde-open6", arg}, {"kde-open5", arg},   {"kde-open", arg}};
  }

  util::Result<void> outcome;
  for (const auto& argv : launchers) {
    const auto started = Clock::now();
    auto pid = start_child(argv);
    if (pid) {
      outcome = watch_child(*pid, started, argv);
    } else {
      outcome = std::unexpected(pid.error());
    }
    if (outcome) return outcome;
  }
  return outcome;
}

void open_with_desktop_async(const shell::AppHandle& app, std::string target,
                             std::optional<std::string> program, LaunchDone done) {
  app.spawn([app, target = std::move(target), program = std::move(program),
             done = std::move(done)]() mutable {
    auto outcome = open_with_desktop(target, program);
    if (!done) return;
    app.post([done = std::move(done), outcome = std::move(outcome)]() mutable {
      done(std::move(outcome));
    });
  });
}

}  // namespace quarle::services
