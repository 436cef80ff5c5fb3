#pragma once

#include <cstddef>
#include <functional>

#include "util/error.hpp"

namespace quarle::shell {

// Runs `work` on a new thread with the given stack size and waits for it to finish; fails only
// when the thread cannot be created. `work` reports its own outcome through what it captures.
util::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace quarle::shell
