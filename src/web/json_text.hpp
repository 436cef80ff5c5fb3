#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::web {

// Parses JSON text; the error carries the parser's message.
util::Result<nlohmann::json> parse_json(std::string_view text);

// Serialises a value as compact JSON text; invalid UTF-8 in strings becomes U+FFFD.
std::string to_json_text(const nlohmann::json& value);

}  // namespace quarle::web
