/*
 * Records how this process was started and starts it again as a separate process. The program is
 * $APPIMAGE when set and non-empty, else the target of /proc/self/exe; the arguments are
 * /proc/self/cmdline without its first entry. start_relaunch spawns it with the current
 * environment and does not wait for it.
 */
#include "shell/relaunch.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace quarle::shell {

RelaunchTarget relaunch_target_from(const char* appimage, std::string executable,
                                    std::string_view cmdline) {
  RelaunchTarget target;
  // An empty APPIMAGE counts as unset.
  target.program = (appimage != nullptr && *appimage != '\0') ? appimage : std::move(executable);
  bool first = true;
  // "app\0--x\0" gives arguments ["--x"]: the first entry is skipped, and the trailing NUL empties
  // the view and ends the loop; "a\0\0b" keeps an empty argument.
  while (!cmdline.empty()) {
    const auto end = cmdline.find('\0');
    const auto arg = cmdline.substr(0, end);
    if (!first) target.arguments.emplace_back(arg);
    first = false;
    if (end == std::string_view::npos) break;
    cmdline.remove_prefix(end + 1);
  }
  return target;
}

RelaunchTarget capture_relaunch_target() {
  std::error_code ec;
  // On failure ec is set and exe stays empty.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return relaunch_target_from(std::getenv("APPIMAGE"), std::move(exe), cmdline);
}

util::Result<void> start_relaunch(const RelaunchTarget& target) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(target.program.c_str()));
  for (const auto& a : target.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int rc =
          posix_spawn(&pid, target.program.c_str(), nullptr, nullptr, argv.data(), environ);
      rc != 0) {
    // posix_spawn returns the error number instead of setting errno, so rc is what strerror
    // describes.
    return util::fail("failed to relaunch " + target.program + ": " + std::strerror(rc));
  }
  return {};
}

}  // namespace quarle::shell
