#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

// Helpers shared by the fuzz targets: views of libFuzzer's input and a failure that libFuzzer
// records as a crash with its input.
namespace quarle::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// The text before the first `separator` and the text after it; without one, all of it and
// nothing.
inline std::pair<std::string_view, std::string_view> split_once(std::string_view input,
                                                                char separator) {
  const auto at = input.find(separator);
  if (at == std::string_view::npos) return {input, {}};
  return {input.substr(0, at), input.substr(at + 1)};
}

// Stops the run when a property does not hold; libFuzzer saves the input as a crash.
[[noreturn]] inline void property_failed(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) property_failed(what);
}

}  // namespace quarle::fuzz
