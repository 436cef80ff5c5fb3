/*
 * Checks an update package against a minisign signature. verify_update_signature runs the stages
 * in order: base64-decode the key and signature texts and require UTF-8, parse each file's lines
 * into fixed byte fields, verify the Ed25519 signature over the data (or its BLAKE2b digest) and
 * the global signature over the trusted comment, then compare any version named in the trusted
 * comment with the announced one. Each stage fails with its own message, so the first failing
 * stage decides the error.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "util/base64.hpp"
#include "util/semver.hpp"
#include "util/utf8.hpp"

namespace quarle::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // The static is initialised once, so sodium_init runs a single time and a failure is remembered
  // for every later call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits at line feeds, dropping a carriage return before each.
std::vector<std::string_view> lines_of(std::string_view text) {
  // "a\r\nb\n" gives ["a", "b"]: the loop stops once the text is used up, so a final line feed
  // adds no empty line, while "a\n\nb" keeps the empty middle line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A base64 line that must decode to exactly N bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fixed_bytes(std::string_view line) {
  const auto bytes = util::base64_decode(trimmed(line));
  // The exact size doubles as the format check: 42 bytes for a key line, 74 for a signature line,
  // 64 for a global signature.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::ranges::copy(*bytes, out.begin());
  return out;
}

std::optional<std::string> decode_text(std::string_view base64) {
  const auto bytes = util::base64_decode(trimmed(base64));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool is_utf8(std::string_view text) {
  // Text counts as UTF-8 when the lossy conversion leaves it unchanged.
  return util::utf8_lossy(text) == text;
}

std::string strip_v(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return std::string(version);
}

bool same_version(const std::string& a, const std::string& b) {
  const auto va = util::SemVer::parse(a);
  const auto vb = util::SemVer::parse(b);
  if (va && vb) return va->compare_all(*vb) == 0;
  // Versions that do not both parse as SemVer must match exactly as strings.
  return a == b;
}

}  // namespace

util::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return util::fail(kInvalidEncoding);
  }
  const auto raw = fixed_bytes<42>(lines[1]);
  if (!raw) return util::fail(kInvalidEncoding);
  // Byte layout: two algorithm bytes, the 8-byte key id, then the 32-byte key; a key accepts only
  // "Ed".
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return util::fail(kUnexpectedAlgorithm);
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

util::Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return util::fail(kInvalidEncoding);
  }
  // Anything after the four lines must be blank.
  if (std::ranges::any_of(lines.begin() + 4, lines.end(),
                          [](std::string_view l) { return !trimmed(l).empty(); })) {
    return util::fail(kInvalidEncoding);
  }
  const auto raw = fixed_bytes<74>(lines[1]);
  const auto global = fixed_bytes<64>(lines[3]);
  if (!raw || !global) return util::fail(kInvalidEncoding);
  MinisignSignature sig;
  // "Ed" signs the data itself and "ED" its prehash; any other pair fails with a message distinct
  // from the key's.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return util::fail(kUnsupportedAlgorithm);
  }
  std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, sig.signature.begin());
  // The trusted comment is kept untrimmed after its prefix, because the global signature covers
  // its exact bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  sig.global_signature = *global;
  return sig;
}

util::Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return util::fail("the signature library could not be initialised");
  // Comparing key ids first gives a clearer message than a failed signature check would for a
  // mismatched key.
  if (key.key_id != signature.key_id) return util::fail(kUnexpectedKeyId);

  int bad = 0;
  if (signature.prehashed) {
    // crypto_generichash is BLAKE2b; with BYTES_MAX the digest is 64 bytes, and no key is used.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                      key.key.data());
  } else {
    bad = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                      key.key.data());
  }
  // crypto_sign_verify_detached returns 0 only for a valid signature.
  if (bad != 0) return util::fail(kVerificationFailed);

  // The global signature covers the 64 signature bytes followed by the trusted comment, which ties
  // the comment to this signature.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return util::fail(kVerificationFailed);
  }
  return {};
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  while (true) {
    const auto tab = trusted_comment.find('\t');
    const auto field = trusted_comment.substr(0, tab);
    // "timestamp:1\tversion: v1.2.0" yields "v1.2.0": fields are tried left to right, the 8
    // characters of "version:" are skipped and surrounding spaces trimmed.
    if (field.starts_with("version:")) return std::string(trimmed(field.substr(8)));
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

util::Result<void> verify_update_signature(std::string_view pubkey, std::string_view signature,
                                           std::span<const std::uint8_t> data,
                                           std::string_view offered_version, bool require_version) {
  // Both inputs are base64 of whole files, so they are decoded before the line parsers see them.
  const auto key_text = decode_text(pubkey);
  if (!key_text) return util::fail("the public key is not valid base64");
  if (!is_utf8(*key_text)) return util::fail("the public key is not valid UTF-8 text");
  const auto sig_text = decode_text(signature);
  if (!sig_text) return util::fail("the signature is not valid base64");
  if (!is_utf8(*sig_text)) {
    return util::fail("The signature " + std::string(signature) +
                      " could not be decoded, please check if it is a valid base64 string. The "
                      "signature must be the contents of the `.sig` file generated by the "
                      "quarle-bundle bundler, as a string.");
  }

  auto key = parse_minisign_public_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto sig = parse_minisign_signature(*sig_text);
  if (!sig) return std::unexpected(sig.error());
  if (auto ok = verify_minisign(*key, *sig, data); !ok) return ok;

  const auto named = signed_version(sig->trusted_comment);
  if (!named) {
    // With no version in the comment, the package passes unless require_version is set.
    if (!require_version) return {};
    return util::fail(
        "The update signature does not specify the version it was signed for, which "
        "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
        "`requireSignedVersion`.");
  }
  // Leading v's are stripped from both sides first, so a signed "v1.2.0" and an announced "1.2.0"
  // match.
  const std::string signed_text = strip_v(*named);
  const std::string announced = strip_v(offered_version);
  if (!same_version(signed_text, announced)) {
    return util::fail("The update was signed for version " + signed_text +
                      " but the update endpoint announced version " + announced +
                      ". The endpoint response may have been tampered with to force installing "
                      "a different release.");
  }
  return {};
}

}  // namespace quarle::update
