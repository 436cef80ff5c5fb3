#pragma once

// The encoding callbacks of URL Pattern: each validates one piece of fixed text of a component
// and returns it in the form the URL parser gives that component.
//
// Where the URL parser would silently cut a piece short (a hostname piece with "/", a port
// piece with a letter, an opaque-path piece with "?"), the piece is refused instead, so that a
// pattern never matches more than its text says.

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::util::url_pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// With a scheme, the scheme's default port becomes "".
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> scheme);
// Path pieces of special URLs: dot segments resolved, percent-encoded as paths are.
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace quarle::util::url_pattern
