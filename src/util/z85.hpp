#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quarle::util {

// Z85 text of the bytes (ZeroMQ's base-85); the length must be a multiple of 4.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace quarle::util
