/*
 * Draws 16 random bytes and writes them as Z85 text, returning the failure of either step as the
 * key's error instead.
 */
#include "shell/invoke_key.hpp"

#include <array>
#include <cstdint>

#include "util/random.hpp"
#include "util/z85.hpp"

namespace quarle::shell {

util::Result<std::string> make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto ok = util::fill_random(bytes); !ok) return std::unexpected(ok.error());
  auto key = util::z85_encode(bytes);
  if (!key) return util::fail("the invoke key could not be encoded");
  return std::move(*key);
}

}  // namespace quarle::shell
