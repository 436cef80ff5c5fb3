#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/channel.hpp"
#include "shell/invocation.hpp"

namespace quarle::web {

// How the outcome of a call that came by script message goes back to the page.
struct ScriptDelivery {
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  // Whether a JSON object or array, or bytes, may travel over a response channel: not for the
  // channel fetch command itself, and not for a page that fell back from the bridge scheme.
  bool channel_allowed = false;
  std::function<void(std::string)> evaluate;  // runs a script in the page
  shell::ChannelSink* channels = nullptr;     // response channels
};

// Results go to the success callback, errors to the error callback. A JSON object or array, or
// bytes, goes over a response channel when allowed (large values then reach the page through
// the channel data queue); otherwise bytes arrive as the JSON array of their values, and JSON
// as a result script.
void deliver_by_script(shell::Outcome outcome, const ScriptDelivery& to);

}  // namespace quarle::web
