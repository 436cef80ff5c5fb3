#pragma once

#include <string>

#include "util/error.hpp"

namespace quarle::shell {

// The per-run key that shows a call comes from a frame the bridge scripts were injected into:
// 16 random bytes written as 20 Z85 characters.
util::Result<std::string> make_invoke_key();

}  // namespace quarle::shell
