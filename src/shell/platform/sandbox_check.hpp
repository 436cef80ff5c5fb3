#pragma once

// Internal to the shell: the outcome of the sandbox check that start_sandbox_check() began.

#include <optional>
#include <string>

namespace quarle::shell {

// Waits for the check (starting it now if it was not started) and returns what is wrong, or
// nothing when the sandbox can start. Main thread only; the answer is kept.
const std::optional<std::string>& sandbox_problem();

}  // namespace quarle::shell
