#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quarle::update {

// "invalid type: <what the value is>, expected <expected>", for a JSON value of the wrong kind.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace quarle::update
