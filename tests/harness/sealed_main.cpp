// Entry point of the integration test binaries. Run from outside, a binary starts itself again
// inside sealed-run (its own namespaces, display, bus and trust store), so that ctest and a
// developer both simply run it; test listing for discovery stays outside.

#include <gtest/gtest.h>

#include <string_view>

#include "harness/sealed.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  if (!quarle::harness::inside_sealed_run() && !listing_only(argc, argv)) {
    quarle::harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, QUARLE_SEALED_HOSTS);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
