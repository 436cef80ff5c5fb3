#pragma once

// Child processes for tests: spawned in a process group of their own, without core dumps,
// with output captured to files, and ended (with their whole group) when the owner goes away.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace quarle::harness {

// Changes to the inherited environment: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Adds `extra` to `base`; entries of `extra` win.
EnvChanges merged(EnvChanges base, const EnvChanges& extra);

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no slash
  EnvChanges env;
  std::filesystem::path working_directory;  // empty: the caller's
  std::filesystem::path stdout_path;        // empty: /dev/null
  std::filesystem::path stderr_path;        // empty: /dev/null
};

struct ExitStatus {
  bool signaled = false;
  int code = 0;    // exit code when !signaled
  int signal = 0;  // terminating signal when signaled

  bool exited_with(int c) const { return !signaled && code == c; }
  std::string describe() const;
};

class Process {
 public:
  static util::Result<Process> spawn(const ProcessOptions& options);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Ends the whole group: SIGTERM, a grace period, then SIGKILL.
  ~Process();

  pid_t pid() const { return pid_; }

  // The status once the child has ended within `timeout`, nullopt if it is still running.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  bool running();
  // The status, if the child has already been reaped.
  const std::optional<ExitStatus>& status() const { return status_; }

  // Signals to the child's process group.
  void terminate();
  void kill();
  // SIGTERM, up to `grace` for the child to end, then SIGKILL to the group.
  ExitStatus stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void signal_group(int signo);
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

// Runs a command to its end (or kills it after `timeout`); its output goes to the given files.
util::Result<ExitStatus> run(const ProcessOptions& options, std::chrono::milliseconds timeout);

// The whole content of a file, or an empty string.
std::string read_file(const std::filesystem::path& path);

}  // namespace quarle::harness
