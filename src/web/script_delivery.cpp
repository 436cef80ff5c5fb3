/*
 * Sends one call's outcome back to the page. An error always goes as a result script to the error
 * callback. A success goes through a response channel or as a result script to the success
 * callback.
 */
#include "web/script_delivery.hpp"

#include <utility>
#include <variant>

#include "web/result_script.hpp"

namespace quarle::web {

void deliver_by_script(shell::Outcome outcome, const ScriptDelivery& to) {
  if (!outcome.ok) {
    to.evaluate(result_script(to.error, std::get<shell::JsonText>(outcome.value).text));
    return;
  }
  if (auto* bytes = std::get_if<shell::Bytes>(&outcome.value)) {
    if (to.channel_allowed && to.channels != nullptr) {
      to.channels->deliver(to.callback, std::nullopt, std::move(outcome.value));
    } else {
      to.evaluate(result_script(to.callback, byte_array_json(*bytes)));
    }
    return;
  }
  const std::string& json = std::get<shell::JsonText>(outcome.value).text;
  // Only the first character is checked, so JSON that starts with whitespace goes as a result
  // script.
  const bool structured = json.starts_with('{') || json.starts_with('[');
  if (structured && to.channel_allowed && to.channels != nullptr) {
    to.channels->deliver(to.callback, std::nullopt, std::move(outcome.value));
  } else {
    to.evaluate(result_script(to.callback, json));
  }
}

}  // namespace quarle::web
