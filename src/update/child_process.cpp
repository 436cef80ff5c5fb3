/*
 * Runs a program with posix_spawnp and waits for it. Standard input comes from a socket pair or
 * /dev/null, and standard output is optionally read from a pipe. Spawn actions put the child's
 * ends onto its descriptors. The parent then closes its copies of those ends, writes all input,
 * closes its end, reads output to end of file, and only then reaps the child and decodes its
 * status.
 */
#include "update/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace quarle::update {
namespace {

// Owns both ends of a socket pair or pipe and closes whichever remain open on every return path.
struct FdPair {
  int fds[2] = {-1, -1};
  ~FdPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void close_one(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions{};
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

util::Result<ChildResult> run_child(const ChildOptions& options) {
  if (options.argv.empty()) return util::fail("no program to run");
  // Input goes through a socket so that a child that exits without reading it cannot raise
  // SIGPIPE here (send with MSG_NOSIGNAL).
  FdPair input;
  FdPair output;
  SpawnActions spawn;
  if (options.input) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input.fds) != 0) {
      return util::fail(std::string("cannot create a socket: ") + std::strerror(errno));
    }
    // Both ends carry close-on-exec, so the child keeps only the duplicate on standard input.
    posix_spawn_file_actions_adddup2(&spawn.actions, input.fds[1], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.capture_output) {
    if (::pipe2(output.fds, O_CLOEXEC) != 0) {
      return util::fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_adddup2(&spawn.actions, output.fds[1], STDOUT_FILENO);
  }

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawnp takes a null-terminated array of non-const pointers; the strings stay owned by
  // options.
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &spawn.actions, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number instead of setting errno.
  if (spawned != 0) {
    return util::fail("cannot run " + options.argv[0] + ": " + std::strerror(spawned));
  }
  // With the parent's copies of the child's ends closed, a send to a child that has exited fails
  // instead of blocking, and the read below sees end of file once the child exits.
  input.close_one(1);
  output.close_one(1);

  if (options.input) {
    const std::string_view data = *options.input;
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(input.fds[0], data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the child does not read its input
      sent += static_cast<std::size_t>(n);
    }
    input.close_one(0);
  }

  ChildResult result;
  if (options.capture_output) {
    result.output.reserve(4096);
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(output.fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
    // The output may be a password.
    ::explicit_bzero(buffer, sizeof buffer);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return util::fail(std::string("waitpid: ") + std::strerror(errno));
  }
  result.exited = WIFEXITED(status);
  // A normal exit gives its status, a kill the signal number: SIGKILL gives 9 with exited false.
  result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

}  // namespace quarle::update
