#include "util/constant_time.hpp"

#include <algorithm>

namespace quarle::util {

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Every byte of the longer text is read; a difference in length counts as a difference.
  const std::size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0U : 1U;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= unsigned(x ^ y);
  }
  // Read through a volatile so the compiler cannot end the loop at the first difference.
  volatile unsigned result = diff;
  return result == 0;
}

}  // namespace quarle::util
