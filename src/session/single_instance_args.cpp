/*
 * Turns this process's raw command line and working directory into a ForwardedLaunch.
 * split_command_line cuts the NUL-separated bytes of /proc/self/cmdline into arguments,
 * current_directory_bytes asks getcwd with a growing buffer, and forwarded_launch makes both valid
 * UTF-8.
 */
#include "session/single_instance_args.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "util/utf8.hpp"

namespace quarle::session {

std::vector<std::string> split_command_line(std::string_view raw) {
  std::vector<std::string> args;
  // Each NUL ends one argument, so "a\0b\0" gives {"a","b"} with no empty tail, "a\0\0b" keeps the
  // empty middle argument, and a last piece without a NUL is kept whole.
  while (!raw.empty()) {
    const auto end = raw.find('\0');
    args.emplace_back(raw.substr(0, end));
    if (end == std::string_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return args;
}

ForwardedLaunch forwarded_launch(const std::vector<std::string>& argv_bytes,
                                 std::string_view cwd_bytes) {
  ForwardedLaunch launch;
  launch.argv.reserve(argv_bytes.size());
  for (const auto& arg : argv_bytes) launch.argv.push_back(util::utf8_lossy(arg));
  launch.cwd = util::utf8_lossy(cwd_bytes);
  return launch;
}

namespace {

std::string current_directory_bytes() {
  std::string buffer(256, '\0');
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.data()));
      return buffer;
    }
    // ERANGE means the buffer was too small, so it doubles from 256 until it passes 1 MiB; any
    // other error yields an empty directory.
    if (errno != ERANGE || buffer.size() > (1U << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

ForwardedLaunch current_launch() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return forwarded_launch(split_command_line(raw), current_directory_bytes());
}

}  // namespace quarle::session
