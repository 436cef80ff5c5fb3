#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::update {

struct ChildResult {
  bool exited = false;  // false: ended by a signal
  int code = 0;
  std::string output;  // standard output, when it was captured

  bool succeeded() const { return exited && code == 0; }
};

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  // Written to the child's standard input, which is then closed; nullopt: /dev/null. Borrowed:
  // it must outlive the call.
  std::optional<std::string_view> input;
  bool capture_output = false;  // else standard output is inherited
};

// Runs a program to its end. Fails only when it cannot be started.
util::Result<ChildResult> run_child(const ChildOptions& options);

}  // namespace quarle::update
