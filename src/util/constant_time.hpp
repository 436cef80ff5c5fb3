#pragma once

#include <string_view>

namespace quarle::util {

// Whether two secrets are equal, in time that depends on their lengths only, never on where
// they first differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace quarle::util
