#pragma once

#include <cstdint>
#include <string>

#include "shell/invocation.hpp"
#include "shell/uri_scheme.hpp"

namespace quarle::web {

// One call as the native half hands it to dispatch, from either transport.
struct BridgeCall {
  std::string command;  // "plugin:dialog|save", or a bare name
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string origin;  // a URL: the request's Origin header, or the page's URL
  shell::InvokeBody body;
  shell::HeaderList headers;
  std::string invoke_key;
};

}  // namespace quarle::web
