#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quarle::web {

enum class HashKind { Script, Style };

// A hash that a page's policy admits: its kind and its complete policy source text,
// "'sha256-" + base64 digest + "'".
struct PolicyHash {
  HashKind kind;
  std::string_view source;

  bool operator==(const PolicyHash&) const = default;
};

// One embedded file: its key (a path beginning with "/") and its Brotli-compressed bytes.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// The hashes that apply to one HTML page only.
struct PageHashes {
  std::string_view key;
  std::span<const PolicyHash> hashes;
};

// The program's own pages, compressed, with the policy hashes of its HTML pages. The table only
// views its data, which is static in the program; whoever builds one from other data keeps that
// data alive as long as the table.
class AssetTable {
 public:
  AssetTable(std::span<const AssetEntry> assets, std::span<const PolicyHash> global_hashes,
             std::span<const PageHashes> page_hashes)
      : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // Nothing to prepare: the data is ready as built.
  void set_up() const {}

  // The decompressed bytes of the asset; nothing when the key is absent or does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Calls `visit` with the key and decompressed bytes of every entry that decompresses.
  void iterate(const std::function<void(std::string_view key, std::vector<std::uint8_t> bytes)>&
                   visit) const;

  // The global hashes, then those of the page `key` (none when it has no entry).
  std::vector<PolicyHash> hashes(std::string_view key) const;

 private:
  std::span<const AssetEntry> assets_;
  std::span<const PolicyHash> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// Decompresses a whole Brotli stream; nothing on a decoding error or a premature end.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace quarle::web
