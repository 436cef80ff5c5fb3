#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::update {

// The messages of signature checking.
inline constexpr char kInvalidEncoding[] = "Invalid encoding in minisign data";
inline constexpr char kVerificationFailed[] = "The signature verification failed";
inline constexpr char kUnexpectedAlgorithm[] = "Unexpected signature algorithm";
inline constexpr char kUnexpectedKeyId[] =
    "The signature was created with a different key than the one provided";
inline constexpr char kUnsupportedAlgorithm[] =
    "This signature algorithm is not supported by this implementation";

// A minisign public key: key id and Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file.
struct MinisignSignature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 digest; "Ed": the bytes themselves
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Parse the text of a public-key file (an untrusted comment line, then the key line).
util::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// Parse the text of a signature file (four lines).
util::Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Checks the key id, the signature over `data` and the global signature over the trusted
// comment.
util::Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::span<const std::uint8_t> data);

// The version that a trusted comment names in its first tab-separated "version:" field.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Everything an update package must pass before it is installed: `pubkey` and `signature` are
// the base64 texts of the key and signature files; the signature must be valid for `data`, and
// a version it names must equal `offered_version` (and it must name one when `require_version`).
util::Result<void> verify_update_signature(std::string_view pubkey, std::string_view signature,
                                           std::span<const std::uint8_t> data,
                                           std::string_view offered_version, bool require_version);

}  // namespace quarle::update
