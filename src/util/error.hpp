#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quarle::util {

// An error carried as a value: the message is the text that reaches a log or a page.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace quarle::util
