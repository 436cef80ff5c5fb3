#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::update {

// A point in time as an RFC 3339 date-time gives it.
struct DateTime {
  std::int64_t unix_seconds = 0;  // UTC
  std::uint32_t nanoseconds = 0;
  std::int32_t offset_minutes = 0;  // the offset it was written with
  std::string text;                 // as written

  bool operator==(const DateTime&) const = default;
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; the error says which part is wrong.
util::Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace quarle::update
