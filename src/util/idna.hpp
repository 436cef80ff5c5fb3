#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::util {

// The WHATWG URL Standard's "domain to ASCII" (not strict): UTS #46 processing with CheckBidi,
// CheckJoiners and non-transitional mapping, without the STD3 rules, the DNS length limits or
// the hyphen rules. The domain is UTF-8 text; the result is lower-case ASCII.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace quarle::util
