#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/uri_scheme.hpp"
#include "util/error.hpp"
#include "web/bridge_call.hpp"

namespace quarle::web {

// Reads a POST of the bridge scheme: the command from the URL's path, the key, Origin,
// callback and error headers, and the body by its content type. Stops at the first problem,
// in that order, with the message that the request is answered with (status 500). Every
// request header is passed on with the call. Pure: no toolkit, no state.
util::Result<BridgeCall> parse_bridge_request(std::string_view uri,
                                              const shell::HeaderList& headers,
                                              std::vector<std::uint8_t> body);

// The command name of a bridge scheme URL: its path without the leading "/", percent-decoded,
// invalid UTF-8 replaced by U+FFFD.
std::string command_from_uri(std::string_view uri);

// A decimal u32 as a header may carry it: an optional "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// Whether a header value holds only visible ASCII, space and tab.
bool is_header_text(std::string_view value);

}  // namespace quarle::web
