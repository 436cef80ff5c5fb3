/*
 * Fills buffers from the kernel's random source through getrandom and builds 64-bit random values
 * from them. A failure is reported with the kind RandomSource.
 */
#include "util/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quarle::util {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked for, so the loop continues from where it
    // stopped. An interrupted call is simply retried.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("failed to get random bytes: ") + std::strerror(errno),
                  ErrorKind::RandomSource);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::uint64_t> random_u64() {
  std::uint8_t bytes[8];
  if (auto ok = fill_random(bytes); !ok) return std::unexpected(ok.error());
  std::uint64_t value = 0;
  // The first byte becomes the most significant of the eight.
  for (const auto b : bytes) value = (value << 8) | b;
  return value;
}

}  // namespace quarle::util
