#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quarle::shell {

using Bytes = std::vector<std::uint8_t>;

// A value already serialised as JSON text.
struct JsonText {
  std::string text;
};

// A value on its way to a page: JSON text, or raw bytes that the page receives as an
// ArrayBuffer.
using PageValue = std::variant<JsonText, Bytes>;

}  // namespace quarle::shell
