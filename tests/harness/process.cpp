/*
 * Spawns and supervises child processes for tests. spawn() prepares the environment, argument and
 * path strings before fork so that the child makes only async-signal-safe calls, and it learns of
 * a failed exec through a close-on-exec pipe. Each child leads its own process group, so
 * terminate, kill and the destructor signal everything it started. wait_for reaps with waitpid and
 * caches the status, and stop, running and release all build on it.
 */
#include "harness/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace quarle::harness {
namespace {

using namespace std::chrono_literals;

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// Entries without '=' are skipped, and a repeated name keeps its first value. Then each change
// sets its value or, when it holds none, removes the name.
std::map<std::string, std::string> environment_with(const EnvChanges& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  return env;
}

// The executable for argv[0]: as given when it names a path, else the first match in PATH.
std::optional<std::string> find_executable(const std::string& name,
                                           const std::map<std::string, std::string>& env) {
  // A name with a slash is returned unchecked, leaving any failure to exec. PATH comes from the
  // child's environment, and an empty element, such as the middle of "a::b", means the current
  // directory.
  if (name.find('/') != std::string::npos) return name;
  const auto path = env.find("PATH");
  std::istringstream dirs(path != env.end() ? path->second : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Without WUNTRACED, waitpid reports only exits and kills, so any status that is not signaled is
// read as an exit code.
ExitStatus decode(int wstatus) {
  ExitStatus s;
  if (WIFSIGNALED(wstatus)) {
    s.signaled = true;
    s.signal = WTERMSIG(wstatus);
  } else {
    s.code = WEXITSTATUS(wstatus);
  }
  return s;
}

// Everything the child needs, prepared before fork: after it, only async-signal-safe calls.
struct ChildPlan {
  std::string executable;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string cwd;
  std::string out;
  std::string err;
};

// _exit skips atexit handlers and stdio flushing, which belong to the parent's copy of the state.
[[noreturn]] void child_failed(int report_fd, int err) {
  [[maybe_unused]] auto n = ::write(report_fd, &err, sizeof err);
  ::_exit(127);
}

[[noreturn]] void child_exec(const ChildPlan& plan, int report_fd) {
  const auto fail = [report_fd](int err) { child_failed(report_fd, err); };
  ::setpgid(0, 0);
  // Core dumps are turned off, the signal mask is cleared and SIGPIPE is reset, since fork keeps
  // the calling thread's mask and exec keeps ignored dispositions.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);

  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(plan.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  const int err = ::open(plan.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (in < 0 || out < 0 || err < 0) fail(errno);
  // After dup2 the original descriptors are closed along with everything else except report_fd,
  // which stays open until exec closes it through O_CLOEXEC.
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail(errno);
  // No descriptor of the test (listening sockets, pipes) leaks into the child.
  if (report_fd > 3) ::close_range(3, unsigned(report_fd) - 1, 0);
  ::close_range(unsigned(report_fd) + 1, ~0U, 0);
  if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) fail(errno);
  ::execve(plan.executable.c_str(), plan.argv.data(), plan.envp.data());
  child_failed(report_fd, errno);
}

}  // namespace

// Entries of extra win, so an empty value there removes a name that base sets.
EnvChanges merged(EnvChanges base, const EnvChanges& extra) {
  for (const auto& [name, value] : extra) base[name] = value;
  return base;
}

std::string ExitStatus::describe() const {
  // sigabbrev_np gives the name without its prefix, so signal 15 reads "killed by signal TERM".
  if (signaled) return std::string("killed by signal ") + sigabbrev_np(signal);
  return "exited with code " + std::to_string(code);
}

util::Result<Process> Process::spawn(const ProcessOptions& options) {
  if (options.argv.empty()) return util::fail("spawn: no command");
  const auto env = environment_with(options.env);

  ChildPlan plan;
  const auto executable = find_executable(options.argv.front(), env);
  if (!executable) return util::fail("spawn: " + options.argv.front() + " not found in PATH");
  plan.executable = *executable;
  plan.argv_storage = options.argv;
  for (const auto& [name, value] : env) plan.env_storage.push_back(name + "=" + value);
  // The char pointers point into argv_storage and env_storage, which are complete before any
  // pointer is taken, so no reallocation can move them.
  for (auto& a : plan.argv_storage) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  for (auto& e : plan.env_storage) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  plan.cwd = options.working_directory.string();
  plan.out = options.stdout_path.empty() ? "/dev/null" : options.stdout_path.string();
  plan.err = options.stderr_path.empty() ? "/dev/null" : options.stderr_path.string();

  // The child reports a failed exec through this pipe; it closes on a successful one.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return util::fail(errno_text("pipe", errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return util::fail(errno_text("fork", err));
  }
  if (pid == 0) {
    ::close(report[0]);
    child_exec(plan, report[1]);
  }
  ::close(report[1]);
  // Also set here, so that the group exists before anyone signals it.
  ::setpgid(pid, pid);
  int child_errno = 0;
  ssize_t n;
  // read returns 0 when exec succeeded and closed the write end, or the child's errno when exec
  // failed; EINTR is retried.
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n > 0) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return util::fail(errno_text("cannot start " + plan.executable, child_errno));
  }
  // A descriptor to wait on with a time-out (glibc 2.36 declares pidfd_open for C only).
  return Process(pid, int(::syscall(SYS_pidfd_open, pid, 0)));
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      status_(std::move(other.status_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = std::move(other.status_);
  }
  return *this;
}

Process::~Process() {
  release();
}

// A child not yet reaped gets stop(). The group is killed even after the leader has exited, to
// catch any descendants it left behind.
void Process::release() {
  if (pid_ > 0) {
    if (!status_) stop(3s);
    // Whatever the child left in its group goes too.
    signal_group(SIGKILL);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
}

void Process::signal_group(int signo) {
  if (pid_ > 0) ::kill(-pid_, signo);
}

void Process::terminate() {
  signal_group(SIGTERM);
}
void Process::kill() {
  signal_group(SIGKILL);
}

// A cached status is returned on every later call. Otherwise the loop polls waitpid and waits on
// the pidfd for at most 1000 ms per round, so a 2500 ms time-out waits about 1000, 1000 and 500
// ms. A waitpid error other than EINTR gives nullopt.
std::optional<ExitStatus> Process::wait_for(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wstatus = 0;
    const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
    if (r == pid_) {
      status_ = decode(wstatus);
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, 10ms));
    }
  }
}

// False both after an exit and for a moved-from object with no pid.
bool Process::running() {
  return !wait_for(0ms).has_value() && pid_ > 0;
}

// Sends SIGTERM to the group, waits out the grace period, then sends SIGKILL and waits up to 10 s
// more. If even that gives no status, the one returned is built here rather than read from
// waitpid.
ExitStatus Process::stop(std::chrono::milliseconds grace) {
  if (status_) return *status_;
  terminate();
  if (auto s = wait_for(grace)) return *s;
  kill();
  if (auto s = wait_for(10s)) return *s;
  return ExitStatus{true, 0, SIGKILL};
}

util::Result<ExitStatus> run(const ProcessOptions& options, std::chrono::milliseconds timeout) {
  auto process = Process::spawn(options);
  if (!process) return std::unexpected(process.error());
  if (auto s = process->wait_for(timeout)) return *s;
  // A run that outlives its time-out is stopped with a one-second grace before the error is
  // returned.
  process->stop(1s);
  return util::fail(options.argv.front() + " did not finish within " +
                    std::to_string(timeout.count()) + " ms");
}

// A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quarle::harness
