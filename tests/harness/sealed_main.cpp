// Entry point of the integration test binaries. Run from outside, a binary starts itself again
// inside sealed-run (its own namespaces, display, bus and trust store), so that ctest and a
// developer both simply run it; test listing for discovery stays outside.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifndef QUARLE_SEALED_RUN
#error "QUARLE_SEALED_RUN must name the sealed-run script"
#endif
#ifndef QUARLE_SEALED_HOSTS
#error "QUARLE_SEALED_HOSTS must list the test host names, separated by commas"
#endif

namespace {

bool listing_only(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--gtest_list_tests" || arg == "--help" || arg == "-h") return true;
  }
  return false;
}

[[noreturn]] void run_sealed(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::perror("readlink /proc/self/exe");
    std::exit(1);
  }
  self[n] = '\0';

  std::vector<std::string> args{"bash", QUARLE_SEALED_RUN};
  std::string_view hosts = QUARLE_SEALED_HOSTS;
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
  std::fflush(nullptr);
  ::execvp("bash", raw.data());
  std::fprintf(stderr, "cannot run %s: %s\n", QUARLE_SEALED_RUN, std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QUARLE_SEALED") == nullptr && !listing_only(argc, argv)) run_sealed(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
