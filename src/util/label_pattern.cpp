#include "util/label_pattern.hpp"

#include <fnmatch.h>

#include <string>

namespace quarle::util {

bool label_matches(std::string_view pattern, std::string_view label) {
  // A NUL byte would end the C strings early and change what is compared.
  if (pattern.find('\0') != std::string_view::npos || label.find('\0') != std::string_view::npos) {
    return false;
  }
  // No flags: "/" and a leading "." are ordinary characters in labels.
  return ::fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace quarle::util
