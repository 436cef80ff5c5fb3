#pragma once

#include <string_view>

namespace quarle::util {

// Matches a window or web-view label against a shell-style pattern: "*" for any run of
// characters, "?" for one, bracketed classes ("[a-c]", "[!x]"); the whole label, case-sensitive.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace quarle::util
