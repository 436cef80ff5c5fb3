#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::util {

// The WHATWG host parser: returns the host's serialisation, a domain in ASCII, "a.b.c.d",
// "[v6]" or, for a URL that is not special (is_opaque), the percent-encoded opaque host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace quarle::util
