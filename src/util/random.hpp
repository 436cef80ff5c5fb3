#pragma once

#include <cstdint>
#include <span>

#include "util/error.hpp"

namespace quarle::util {

// Fills the buffer from the operating system's random source.
Result<void> fill_random(std::span<std::uint8_t> out);

// A random unsigned 64-bit number from the operating system's random source.
Result<std::uint64_t> random_u64();

}  // namespace quarle::util
