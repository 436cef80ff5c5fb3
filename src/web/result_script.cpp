#include "web/result_script.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "web/bridge_names.hpp"
#include "web/json_text.hpp"

namespace quarle::web {
namespace {

std::string bridge_global() {
  return "window." + std::string(kBridgeGlobal);
}

std::string run_callback(std::uint32_t id, std::string_view argument) {
  std::string script = bridge_global() + ".runCallback(" + std::to_string(id) + ", ";
  script.append(argument);
  script += ")";
  return script;
}

// The page's value: wrapped with its index for a channel the page made, bare otherwise.
std::string delivered(std::string_view value, std::optional<std::uint64_t> index) {
  if (!index) return std::string(value);
  std::string out = "{message: ";
  out.append(value);
  out += ", index: " + std::to_string(*index) + "}";
  return out;
}

std::string inline_value(const shell::PageValue& value) {
  if (const auto* bytes = std::get_if<shell::Bytes>(&value)) {
    return "new Uint8Array(" + byte_array_json(*bytes) + ").buffer";
  }
  return json_argument(std::get<shell::JsonText>(value).text);
}

// Whether the text as a literal could give the page another value than JSON.parse does: in an
// object literal the key "__proto__" sets the prototype (and given twice, does not even parse)
// where JSON.parse makes an own property, and an escape may spell that key.
bool literal_may_differ(std::string_view json) {
  return json.find("__proto__") != std::string_view::npos ||
         json.find("\\u") != std::string_view::npos;
}

}  // namespace

std::string json_argument(std::string_view json) {
  const auto first = json.find_first_not_of(" \t\r\n");
  const bool composite =
      first != std::string_view::npos && (json[first] == '{' || json[first] == '[');
  if (!composite || (json.size() <= kLiteralJsonLimit && !literal_may_differ(json))) {
    return std::string(json);
  }
  std::string quoted = "JSON.parse('";
  quoted.reserve(json.size() + json.size() / 16 + 16);
  for (const char c : json) {
    switch (c) {
      case '\\':
        quoted += "\\\\";
        break;
      case '\'':
        quoted += "\\'";
        break;
      // Line breaks end a string literal; JSON.parse reads the escaped ones as the same space.
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
    if (quoted.size() + 2 > kMaxParseExpression) return std::string(json);
  }
  quoted += "')";
  return quoted;
}

std::string result_script(std::uint32_t id, std::string_view json) {
  return run_callback(id, json_argument(json));
}

std::string console_error_script(std::string_view message) {
  return "console.error(" + to_json_text(std::string(message)) + ")";
}

std::string byte_array_json(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

bool fits_in_script(const shell::PageValue& value) {
  if (const auto* bytes = std::get_if<shell::Bytes>(&value)) {
    return bytes->size() < kInlineBytesLimit;
  }
  return std::get<shell::JsonText>(value).text.size() < kInlineJsonLimit;
}

std::string channel_message_script(std::uint32_t id, std::optional<std::uint64_t> index,
                                   const shell::PageValue& value) {
  return run_callback(id, delivered(inline_value(value), index));
}

std::string channel_fetch_script(std::uint32_t id, std::optional<std::uint64_t> index,
                                 std::uint32_t data_id) {
  const nlohmann::json options{
      {"headers", {{std::string(kChannelIdHeader), std::to_string(data_id)}}}};
  return bridge_global() + ".invoke(" + to_json_text(std::string(kChannelFetchCommand)) +
         ", null, " + to_json_text(options) + ").then((message) => " +
         run_callback(id, delivered("message", index)) + ", (error) => console.error(error))";
}

}  // namespace quarle::web
