#pragma once

#include <string_view>

#include "util/error.hpp"
#include "web/bridge_call.hpp"

namespace quarle::web {

// A page message that arrived as a script message.
struct ScriptCall {
  BridgeCall call;
  bool custom_protocol_ipc_blocked = false;
};

// Reads the JSON text of a script message: `cmd`, `callback`, `error`, `payload` and the key
// field are required, `options` with its `headers` and `customProtocolIpcBlocked` is not. The
// origin is the page's URL; the headers are the entries of `options.headers` that make a valid
// header name and value, the rest are dropped. The error carries the message that the page's
// console shows. Pure: no toolkit, no state.
util::Result<ScriptCall> parse_script_message(std::string_view text, std::string_view page_url);

}  // namespace quarle::web
