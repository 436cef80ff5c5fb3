/*
 * Runs open_with_desktop and its asynchronous form against shell scripts in a fresh temporary
 * folder that is the whole PATH, so only launchers a test adds can be found. Each script logs its
 * name and arguments to one file, and the tests compare that log to learn which launchers ran, in
 * what order and with what arguments. Other tests read the child's /proc entries to check its
 * inherited descriptors and signal masks, that it is reaped after ending, and on which thread the
 * asynchronous result arrives.
 */
#include "services/desktop_launcher.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/main_thread.hpp"

namespace quarle::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr const char* kUrl = "https://example.com/";

// The error expected when the program to run cannot be found: the C library's text for ENOENT
// followed by the OS error number.
std::string not_found() {
  return std::string(std::strerror(ENOENT)) + " (os error 2)";
}

// The state letter of a process that is still a child of this test process (zombies
// included), or nothing once it has been reaped.
std::optional<char> child_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or ')', so the state letter and parent
  // pid are read after the last ')'. Once the process is reaped the file cannot be read, stat
  // stays empty and nothing is returned.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  // A reused pid that now belongs to another parent is not mistaken for the launcher.
  if (!(rest >> state >> parent) || parent != getpid()) return std::nullopt;
  return state;
}

// Gives each test a directory of stand-in launcher scripts that is the whole PATH while the
// test runs. Every script appends one line to "$log": its name, then each argument in brackets;
// "$dir" and "$log" are there for the script's own body.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarle-launcher-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    // PATH is saved, or noted as unset, before it is replaced so TearDown can restore it exactly.
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", dir_.c_str(), 1);
  }

  void TearDown() override {
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void add_launcher(const std::string& name, const std::string& body) {
    const fs::path file = dir_ / name;
    {
      std::ofstream out(file);
      // Each argument is logged as " [arg]" by printf with the argument passed as data, so an
      // argument with spaces or quotes stays one bracketed group.
      out << "#!/bin/sh\n"
          << "dir='" << dir_.string() << "'\nlog=\"$dir/log\"\n"
          << "{ printf '%s' '" << name << "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;"
          << " printf '\\n'; } >> \"$log\"\n"
          << body << "\n";
    }
    fs::permissions(file, fs::perms::owner_all);
  }

  Lines log() const {
    Lines lines;
    std::ifstream in(dir_ / "log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::optional<std::string> saved_path_;
};

struct ListCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> launchers;  // script name, script body
  // When set, the overload that names the program is called instead of the default search.
  std::optional<std::string> program;
  std::string target;
  Lines expected_log;
  std::optional<std::string> expected_error;  // nothing: the call succeeds
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.name;
}

class LauncherListTest : public LauncherTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(LauncherListTest, StartsLaunchersInOrderUntilOneWorks) {
  const ListCase& c = GetParam();
  for (const auto& [name, body] : c.launchers) add_launcher(name, body);

  const auto result =
      c.program ? open_with_desktop(c.target, *c.program) : open_with_desktop(c.target);

  // The whole log is compared, so it shows both the order of attempts and that no launcher ran
  // after the first success.
  EXPECT_EQ(log(), c.expected_log);
  if (c.expected_error) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, *c.expected_error);
  } else {
    // gtest builds the streamed message only on failure, so error() is read only when there is no
    // value.
    EXPECT_TRUE(result.has_value()) << result.error().message;
  }
}

const std::string kOneArg = std::string("[") + kUrl + "]";
// Spaces, quotes, a semicolon, command substitution and a glob: the rows expect it back as one
// unchanged argument, so no shell splits or expands the target.
const std::string kTricky = "/tmp/a b/\"q\" 'x'; touch pwned $(id) *";

// The rows fix the search order xdg-open, gio with an extra open argument, gnome-open, kde-open6,
// kde-open5, kde-open; a failed launcher moves on and the first success stops the search. When all
// fail, the error is that of the last one tried, as an exit status, a signal or an OS error; a
// named program is tried alone.
INSTANTIATE_TEST_SUITE_P(
    DesktopLauncher, LauncherListTest,
    ::testing::Values(
        ListCase{"FirstWorkingLauncherOnly",
                 {{"xdg-open", "exit 0"}, {"gio", "exit 0"}},
                 std::nullopt,
                 kUrl,
                 {"xdg-open " + kOneArg},
                 std::nullopt},
        ListCase{"GioOpensWhenXdgOpenIsMissing",
                 {{"gio", "exit 0"}, {"gnome-open", "exit 0"}},
                 std::nullopt,
                 kUrl,
                 {"gio [open] " + kOneArg},
                 std::nullopt},
        ListCase{"FailureStatusMovesOn",
                 {{"xdg-open", "exit 1"},
                  {"gio", "exit 1"},
                  {"gnome-open", "exit 0"},
                  {"kde-open", "exit 0"}},
                 std::nullopt,
                 kUrl,
                 {"xdg-open " + kOneArg, "gio [open] " + kOneArg, "gnome-open " + kOneArg},
                 std::nullopt},
        ListCase{"AllFailGivesLastLaunchersError",
                 {{"xdg-open", "exit 1"},
                  {"gio", "exit 1"},
                  {"gnome-open", "exit 1"},
                  {"kde-open6", "exit 1"},
                  {"kde-open5", "exit 1"},
                  {"kde-open", "exit 3"}},
                 std::nullopt,
                 kUrl,
                 {"xdg-open " + kOneArg, "gio [open] " + kOneArg, "gnome-open " + kOneArg,
                  "kde-open6 " + kOneArg, "kde-open5 " + kOneArg, "kde-open " + kOneArg},
                 std::string("Launcher \"kde-open\" \"") + kUrl + "\" failed with exit status: 3"},
        ListCase{"KilledLauncherReportsSignal",
                 {{"kde-open", "kill -9 $$"}},
                 std::nullopt,
                 kUrl,
                 {"kde-open " + kOneArg},
                 std::string("Launcher \"kde-open\" \"") + kUrl + "\" failed with signal: 9"},
        ListCase{"MissingLastLauncherGivesOsError",
                 {{"xdg-open", "exit 1"}},
                 std::nullopt,
                 kUrl,
                 {"xdg-open " + kOneArg},
                 not_found()},
        ListCase{"NoLauncherAtAll", {}, std::nullopt, kUrl, {}, not_found()},
        ListCase{"NamedProgramAlone",
                 {{"my-viewer", "exit 0"}, {"xdg-open", "exit 0"}},
                 "my-viewer",
                 kUrl,
                 {"my-viewer " + kOneArg},
                 std::nullopt},
        ListCase{"NamedProgramFailureEndsSearch",
                 {{"my-viewer", "exit 2"}, {"xdg-open", "exit 0"}},
                 "my-viewer",
                 kUrl,
                 {"my-viewer " + kOneArg},
                 std::string("Launcher \"my-viewer\" \"") + kUrl + "\" failed with exit status: 2"},
        ListCase{"NamedProgramMissing",
                 {{"xdg-open", "exit 0"}},
                 "absent-viewer",
                 kUrl,
                 {},
                 not_found()},
        ListCase{"TargetIsOneUnchangedArgument",
                 {{"xdg-open", "exit 1"}, {"gio", "exit 0"}},
                 std::nullopt,
                 kTricky,
                 {"xdg-open [" + kTricky + "]", "gio [open] [" + kTricky + "]"},
                 std::nullopt}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The launcher must not inherit the caller's other descriptors, blocked signals or ignored
// signals: the opened application would keep them for its whole life.
TEST_F(LauncherTest, LauncherStartsWithCleanDescriptorsAndSignals) {
  // Must match the 57 in the script's /proc/$$/fd/57 test.
  constexpr int kLeakedFd = 57;                    // the number the script looks for
  const int opened = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(opened, 0);
  // dup2 gives the copy no close-on-exec flag, so only the launcher code can keep it from reaching
  // the script.
  ASSERT_EQ(dup2(opened, kLeakedFd), kLeakedFd);
  close(opened);
  sigset_t blocked;
  sigset_t saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // Blocking SIGUSR1 and ignoring SIGUSR2 give the launcher settings to undo; both are restored,
  // and the descriptor closed, before any assertion can return early.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask), 0);
  const auto saved_usr2 = signal(SIGUSR2, SIG_IGN);

  // The script reports whether descriptor 57 is open in its own process and copies the SigBlk and
  // SigIgn masks from its /proc status into the log.
  add_launcher("xdg-open", R"(fd=closed; [ -e /proc/$$/fd/57 ] && fd=open
echo "fd $fd" >> "$log"
while read -r key value; do
  case $key in SigBlk:|SigIgn:) echo "$key $value" >> "$log" ;; esac
done < /proc/$$/status)");
  const auto result = open_with_desktop(kUrl);

  signal(SIGUSR2, saved_usr2);
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  close(kLeakedFd);

  ASSERT_TRUE(result.has_value()) << result.error().message;
  const Lines lines = log();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "fd closed");
  EXPECT_EQ(lines[2], "SigBlk: 0000000000000000");
  ASSERT_EQ(lines[3].rfind("SigIgn: ", 0), 0u) << lines[3];
  // The C library keeps its own two reserved signals ignored; every signal an application
  // can use must be back at its default.
  const unsigned long long ignored = std::stoull(lines[3].substr(8), nullptr, 16);
  // Bit sig - 1 of the hex mask stands for signal sig: SIGUSR2, signal 12, is bit 11.
  for (int sig = 1; sig <= 64; ++sig) {
    if (sig >= 32 && sig < SIGRTMIN) continue;
    EXPECT_EQ((ignored >> (sig - 1)) & 1u, 0u) << "signal " << sig << " is ignored";
  }
}

TEST_F(LauncherTest, LauncherStillRunningIsSuccessAndIsReapedLater) {
  // The script records its pid and then execs sleep, so that pid stays the running launcher; sleep
  // is named by full path because PATH holds only the test folder.
  add_launcher("xdg-open", "echo $$ > \"$dir/pid\"\nexec /bin/sleep 5");
  // A working gio would show up in the log if a launcher still running were treated as a failure.
  add_launcher("gio", "exit 0");

  const auto begin = std::chrono::steady_clock::now();
  const auto result = open_with_desktop(kUrl);
  const auto took = std::chrono::steady_clock::now() - begin;

  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_LT(took, 2s);  // it must not wait for the launcher to end
  EXPECT_EQ(log(), (Lines{"xdg-open " + kOneArg}));

  pid_t pid = 0;
  // The script may not have written its pid yet; pid stays 0 until the file holds a number, for at
  // most 2 s.
  for (const auto until = std::chrono::steady_clock::now() + 2s;
       pid == 0 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    std::ifstream(dir_ / "pid") >> pid;
  }
  ASSERT_GT(pid, 0);
  // Still listed as this process's child, so open_with_desktop returned without waiting for it.
  ASSERT_TRUE(child_state(pid).has_value()) << "the launcher should still be running";
  ASSERT_EQ(kill(pid, SIGKILL), 0);

  // Once it has ended, the background reaper must collect it: no zombie stays behind.
  std::optional<char> state = child_state(pid);
  // Polls for up to 3 s until the /proc entry is gone or no longer a child of this process, which
  // shows it was waited for.
  for (const auto until = std::chrono::steady_clock::now() + 3s;
       state && std::chrono::steady_clock::now() < until; state = child_state(pid)) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(state.has_value()) << "child " << pid << " left in state " << *state;
}

// The asynchronous form returns before the launcher is judged and reports on the main thread.
// The launcher fails only once it sees that its caller got control back; a caller held for the
// watch window would find it still running and get success instead.
TEST_F(LauncherTest, AsynchronousLaunchReportsBackOnTheMainThread) {
  // The script waits up to 500 rounds of 0.01 s, about 5 s, for the go file and then exits with
  // status 4.
  add_launcher(
      "my-viewer",
      "i=0; while [ ! -e \"$dir/go\" ] && [ $i -lt 500 ]; do /bin/sleep 0.01; i=$((i+1)); done\n"
      "exit 4");
  auto app = shell::Application::create();
  std::optional<util::Result<void>> outcome;
  bool on_main = false;
  // Records whether the callback ran on the main thread and keeps the result for the checks below.
  open_with_desktop_async(app.handle(), kUrl, "my-viewer", [&](util::Result<void> result) {
    on_main = shell::on_main_thread();
    outcome = std::move(result);
  });
  std::ofstream(dir_ / "go") << "go\n";

  const auto until = std::chrono::steady_clock::now() + 10s;
  // The callback can only run while the default main context is iterated here without blocking;
  // the loop gives up after 10 s.
  while (!outcome && std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(on_main);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error().message,
            std::string("Launcher \"my-viewer\" \"") + kUrl + "\" failed with exit status: 4");
  EXPECT_EQ(log(), (Lines{"my-viewer " + kOneArg}));
}

}  // namespace
}  // namespace quarle::services
