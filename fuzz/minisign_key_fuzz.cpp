// The text of a minisign public-key file. A key that is read, written again as a key file,
// reads back as the same key.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "update/minisign.hpp"
#include "util/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::update;
  const auto key = parse_minisign_public_key(quarle::fuzz::text(data, size));
  if (!key) return 0;
  std::array<std::uint8_t, 42> line{'E', 'd'};
  std::ranges::copy(key->key_id, line.begin() + 2);
  std::ranges::copy(key->key, line.begin() + 10);
  const auto again = parse_minisign_public_key("untrusted comment: minisign public key\n" +
                                               quarle::util::base64_encode(line) + "\n");
  quarle::fuzz::check(again.has_value(), "a key written again reads back");
  quarle::fuzz::check(again->key_id == key->key_id && again->key == key->key,
                      "a key written again reads back as the same key");
  return 0;
}
