// The text of a minisign signature file, checked against a fixed key over empty data, and the
// version its trusted comment names.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::update;
  const auto signature = parse_minisign_signature(quarle::fuzz::text(data, size));
  if (!signature) return 0;
  (void)signed_version(signature->trusted_comment);
  MinisignPublicKey key;
  key.key_id = signature->key_id;
  key.key[0] = 1;
  const auto verified = verify_minisign(key, *signature, {});
  quarle::fuzz::check(!verified.has_value(), "no signature is valid for a made-up key");
  return 0;
}
