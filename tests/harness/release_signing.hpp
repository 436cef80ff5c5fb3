#pragma once

// What the release host publishes, made with the real minisign tool: a throwaway key pair and
// signatures of package files, as the manifest carries them (base64 of the files' text).

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace quarle::harness {

struct SigningKey {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;

  // Base64 of the public-key file: the updater's `pubkey` setting.
  std::string pubkey() const;
};

// A new key pair without a password, as `dir`/`name`.pub and `dir`/`name`.key.
util::Result<SigningKey> make_signing_key(const std::filesystem::path& dir,
                                          const std::string& name);

// Signs `file` (prehashed, or legacy) with `trusted_comment`; returns the base64 of the
// signature file, the manifest's "signature" value. The signature file is `file`.minisig.
util::Result<std::string> sign_release_file(const SigningKey& key,
                                            const std::filesystem::path& file,
                                            const std::string& trusted_comment,
                                            bool legacy = false);

}  // namespace quarle::harness
