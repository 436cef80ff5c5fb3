#pragma once

#include <string_view>

namespace quarle::harness {

// True inside a sealed run (sealed-run exports QUARLE_SEALED).
bool inside_sealed_run();

// Starts this executable again, with the same arguments, inside sealed-run with the given
// comma-separated host names; does not return.
[[noreturn]] void run_self_sealed(int argc, char** argv, std::string_view sealed_run,
                                  std::string_view hosts);

}  // namespace quarle::harness
