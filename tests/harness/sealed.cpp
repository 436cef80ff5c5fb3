/*
 * Re-executes the current binary as bash running the sealed-run script. The comma-separated host
 * list becomes repeated --host options, and the original arguments follow --. Any QUARLE_SEALED
 * value, even an empty one, counts as already inside.
 */
#include "harness/sealed.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quarle::harness {

bool inside_sealed_run() {
  return std::getenv("QUARLE_SEALED") != nullptr;
}

void run_self_sealed(int argc, char** argv, std::string_view sealed_run, std::string_view hosts) {
  char self[PATH_MAX];
  // readlink does not add a terminating NUL, so one byte is kept free for the NUL written below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::perror("readlink /proc/self/exe");
    std::exit(1);
  }
  self[n] = '\0';

  std::vector<std::string> args{"bash", std::string(sealed_run)};
  // For "a,,b," this adds --host a --host b: empty pieces from doubled or trailing commas are
  // skipped.
  while (!hosts.empty()) {
    const auto comma = hosts.find(',');
    const auto host = hosts.substr(0, comma);
    if (!host.empty()) {
      args.emplace_back("--host");
      args.emplace_back(host);
    }
    hosts = comma == std::string_view::npos ? std::string_view{} : hosts.substr(comma + 1);
  }
  args.emplace_back("--");
  args.emplace_back(self);
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Pending stdio output would be lost when exec replaces the process image.
  std::fflush(nullptr);
  ::execvp("bash", raw.data());
  // execvp returns only when it failed.
  std::fprintf(stderr, "cannot run %s: %s\n", args[1].c_str(), std::strerror(errno));
  std::exit(1);
}

}  // namespace quarle::harness
