/*
 * Thin wrappers over nlohmann::json that turn parse exceptions into a Result and fix how values
 * are dumped.
 */
#include "web/json_text.hpp"

namespace quarle::web {

util::Result<nlohmann::json> parse_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    std::string_view message = e.what();
    // Without the library's "[json.exception.parse_error.101] " prefix.
    if (message.starts_with("[json.exception.")) {
      // E.g. "[json.exception.parse_error.101] parse error at ..." leaves "parse error at ..."; a
      // message without "] " stays whole.
      if (const auto end = message.find("] "); end != std::string_view::npos) {
        message.remove_prefix(end + 2);
      }
    }
    return util::fail(std::string(message));
  }
}

std::string to_json_text(const nlohmann::json& value) {
  // Indent -1 gives one line with no added whitespace; ASCII is not forced, so non-ASCII text
  // stays UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarle::web
