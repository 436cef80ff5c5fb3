#pragma once

#include <string_view>

namespace quarle::shell {

// Ends the process abnormally after one message on standard error (start-up failures only).
[[noreturn]] void fatal(std::string_view message);

}  // namespace quarle::shell
