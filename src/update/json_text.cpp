/*
 * Builds the type-mismatch message for a JSON value of the wrong kind, naming the kind and, for
 * scalars, the value itself.
 */
#include "update/json_text.hpp"

namespace quarle::update {

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  std::string what;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      what = "null";
      break;
    case nlohmann::json::value_t::boolean:
      what = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
      break;
    case nlohmann::json::value_t::string:
      // dump with the replace handler does not throw on invalid UTF-8 and puts the string in JSON
      // quotes, so "ab" is shown as string "ab".
      what = "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      what = "integer `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::number_float:
      what = "floating point `" + value.dump() + "`";
      break;
    case nlohmann::json::value_t::array:
      what = "sequence";
      break;
    case nlohmann::json::value_t::object:
      what = "map";
      break;
    default:
      what = "value";
      break;
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
}

}  // namespace quarle::update
