#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quarle::util {

// What kind of failure an error is, where a caller must tell them apart.
enum class ErrorKind {
  Failed,        // any other failure
  Cancelled,     // the operation was cancelled: not a failure to report
  RandomSource,  // the operating system's random source gave nothing
};

// An error carried as a value: the message is the text that reaches a log or a page.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Failed;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Failed) {
  return std::unexpected<Error>(Error{std::move(message), kind});
}

}  // namespace quarle::util
