#pragma once

#include <string>
#include <vector>

#include "util/error.hpp"

namespace quarle::shell {

// What a relaunch starts: the program file and the arguments this process was started with.
struct RelaunchTarget {
  std::string program;
  std::vector<std::string> arguments;  // without the program name
};

// The program file is $APPIMAGE as it was at start-up when set, else the running executable.
RelaunchTarget capture_relaunch_target();
// The same from explicit inputs: `cmdline` is the NUL-separated command line of the process.
RelaunchTarget relaunch_target_from(const char* appimage, std::string executable,
                                    std::string_view cmdline);

// Starts the target as a new, independent process.
util::Result<void> start_relaunch(const RelaunchTarget& target);

}  // namespace quarle::shell
