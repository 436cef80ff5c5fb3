/*
 * Turns a script message's JSON text into a ScriptCall. It checks the fields in a fixed order
 * (cmd, callback, error, payload, options, key), so the first failure names its field and nothing
 * half-filled is returned. The payload moves into the call's body last, and the origin is the page
 * URL the caller passes.
 */
#include "web/script_message.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "web/bridge_names.hpp"
#include "web/bridge_request.hpp"
#include "web/json_text.hpp"

namespace quarle::web {
namespace {

// A header name must be a non-empty run of ASCII letters, digits and the listed punctuation:
// "X-Id" passes, "X Id" fails on the space.
bool is_header_name(std::string_view name) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kExtra.find(c) != std::string_view::npos;
  });
}

std::unexpected<util::Error> missing(std::string_view field) {
  return util::fail("missing field `" + std::string(field) + "`");
}

std::unexpected<util::Error> wrong_type(std::string_view field, std::string_view expected) {
  return util::fail("invalid type for field `" + std::string(field) + "`: expected " +
                    std::string(expected));
}

util::Result<std::uint32_t> id_field(const nlohmann::json& message, std::string_view field) {
  const auto it = message.find(field);
  if (it == message.end()) return missing(field);
  // Only non-negative JSON integers up to 4294967295 fit; -1, 1.5 and 4294967296 all give the
  // wrong-type error.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xFFFFFFFFULL) {
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  return wrong_type(field, "an integer from 0 to 4294967295");
}

util::Result<std::string> string_field(const nlohmann::json& message, std::string_view field) {
  const auto it = message.find(field);
  if (it == message.end()) return missing(field);
  if (!it->is_string()) return wrong_type(field, "a string");
  return it->get<std::string>();
}

// Reads `options` into the call; absent or null means no options.
util::Result<void> read_options(const nlohmann::json& message, ScriptCall& out) {
  const auto options = message.find("options");
  if (options == message.end() || options->is_null()) return {};
  if (!options->is_object()) return wrong_type("options", "an object");

  // The flag is checked before the headers, so a non-boolean flag fails the message whatever the
  // headers hold; when absent it stays false.
  if (const auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end()) {
    if (!blocked->is_boolean()) return wrong_type("options.customProtocolIpcBlocked", "a boolean");
    out.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  const auto headers = options->find("headers");
  if (headers == options->end() || headers->is_null()) return {};
  if (!headers->is_object()) return wrong_type("options.headers", "an object");
  for (const auto& [name, value] : headers->items()) {
    // Entries with a non-string value, a bad name or a value that fails is_header_text are dropped
    // silently, not reported.
    if (!value.is_string() || !is_header_name(name)) continue;
    const auto& text = value.get_ref<const std::string&>();
    if (is_header_text(text)) out.call.headers.emplace_back(name, text);
  }
  return {};
}

}  // namespace

util::Result<ScriptCall> parse_script_message(std::string_view text, std::string_view page_url) {
  auto parsed = parse_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  nlohmann::json& message = *parsed;
  // For a JSON array the error reads "invalid type: array, expected a page message object".
  if (!message.is_object()) {
    return util::fail(std::string("invalid type: ") + message.type_name() +
                      ", expected a page message object");
  }

  ScriptCall out;
  auto command = string_field(message, "cmd");
  if (!command) return std::unexpected(command.error());
  out.call.command = std::move(*command);
  auto callback = id_field(message, "callback");
  if (!callback) return std::unexpected(callback.error());
  out.call.callback = *callback;
  auto error = id_field(message, "error");
  if (!error) return std::unexpected(error.error());
  out.call.error = *error;
  // Only the presence of payload is required; null or any other JSON value is accepted as the
  // body.
  const auto payload = message.find("payload");
  if (payload == message.end()) return missing("payload");
  if (auto ok = read_options(message, out); !ok) return std::unexpected(ok.error());
  auto key = string_field(message, kKeyField);
  if (!key) return std::unexpected(key.error());
  out.call.invoke_key = std::move(*key);

  // The payload is moved out of the parsed document rather than copied, since the document is
  // discarded on return.
  out.call.body = std::move(*payload);
  out.call.origin = std::string(page_url);
  return out;
}

}  // namespace quarle::web
