#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::util::url_pattern {

enum class Field { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t kFieldCount = 8;

// The pattern string of each component that a constructor string names; components it leaves
// out are absent.
using ComponentStrings = std::array<std::optional<std::string>, kFieldCount>;

// Splits a constructor string such as "https://example.com/*" into component pattern strings.
Result<ComponentStrings> parse_constructor_string(std::string_view input);

}  // namespace quarle::util::url_pattern
