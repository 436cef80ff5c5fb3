#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarle::session {

// What a later launch hands to the first instance, as valid UTF-8 (each invalid byte sequence
// replaced by U+FFFD).
struct ForwardedLaunch {
  std::vector<std::string> argv;  // program name first
  std::string cwd;                // empty when it could not be determined
};

// Splits a NUL-separated command line (the form of /proc/self/cmdline) into its arguments.
std::vector<std::string> split_command_line(std::string_view raw);

// Converts the operating system's bytes to UTF-8, lossily.
ForwardedLaunch forwarded_launch(const std::vector<std::string>& argv_bytes,
                                 std::string_view cwd_bytes);

// This process's arguments and working directory.
ForwardedLaunch current_launch();

}  // namespace quarle::session
