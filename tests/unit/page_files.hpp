/*
 * Produces the bytes tests expect from served pages. `served_page` reads a page from the source
 * tree and puts the build's cloud host in for each placeholder. `sha256_source` turns bytes into a
 * quoted CSP hash source. `brotli` compresses data with default settings.
 */
#pragma once

// Helpers for tests that check served pages against the files in the repository.
#include <brotli/encode.h>
#include <glib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/base64.hpp"

namespace quarle::testing_pages {

inline std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A start page file as the program must serve it: the build's cloud host substituted.
inline std::vector<std::uint8_t> served_page(const std::string& name) {
  std::ifstream in(std::string(QUARLE_SOURCE_DIR) + "/pages/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string placeholder = "@QUARLE_CLOUD_HOST@";
  // Each search restarts where the last replacement began, so every occurrence in the file is
  // replaced.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), QUARLE_CLOUD_HOST_VALUE);
  }
  return to_bytes(text);
}

// "'sha256-<base64>'" of the bytes.
inline std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  // The `unique_ptr` frees the checksum on every return path.
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                             &g_checksum_free);
  g_checksum_update(sum.get(), bytes.data(), static_cast<gssize>(bytes.size()));
  std::uint8_t digest[32];
  // In, `length` is the buffer size; out, the digest size, which is 32 for SHA-256.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  return "'sha256-" + util::base64_encode(std::span(digest, length)) + "'";
}

inline std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& data) {
  // The buffer is sized for the worst case. `size` goes in as its capacity, comes back as the
  // bytes written, and the buffer is then trimmed to that.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        data.size(), data.data(), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace quarle::testing_pages
