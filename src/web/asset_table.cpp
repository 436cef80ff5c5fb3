/*
 * Serves the program's embedded, Brotli-compressed assets and the policy hashes of its pages. A
 * lookup finds an entry by key and decompresses it again on every call, because the table keeps no
 * decompressed copies. brotli_decompress feeds the compressed span to the streaming decoder in
 * 4096-byte chunks and collects output in chunks of the same size. The hashes for a page are the
 * global list followed by that page's own list.
 */
#include "web/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace quarle::web {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

constexpr std::size_t kBufferSize = 4096;

}  // namespace

// Copies the input through a fixed buffer and refills it only once the decoder has taken all of
// it. `next_in` and `available_in` therefore carry partly read input into the next call. An empty
// span is never copied, so the decoder's first request for more input ends with nothing.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::array<std::uint8_t, kBufferSize> input;
  std::array<std::uint8_t, kBufferSize> output;
  std::vector<std::uint8_t> result;
  std::size_t consumed = 0;  // bytes of `stream` copied into `input` so far
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  for (;;) {
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(kBufferSize, stream.size() - consumed);
      std::memcpy(input.data(), stream.data() + consumed, n);
      consumed += n;
      available_in = n;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is appended on every pass, including the one that ends in success, because the
    // decoder may fill part of the buffer before it asks for more input or more room.
    result.insert(result.end(), output.data(), next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return result;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // the stream ends too early
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  // A linear search; with duplicate keys the first entry wins.
  const auto it = std::ranges::find(assets_, key, &AssetEntry::key);
  if (it == assets_.end()) return std::nullopt;
  return brotli_decompress(it->compressed);
}

void AssetTable::iterate(
    const std::function<void(std::string_view key, std::vector<std::uint8_t> bytes)>& visit) const {
  for (const auto& entry : assets_) {
    // Entries that fail to decompress are skipped without notice, so `visit` may see fewer entries
    // than the table holds.
    if (auto bytes = brotli_decompress(entry.compressed)) visit(entry.key, std::move(*bytes));
  }
}

std::vector<PolicyHash> AssetTable::hashes(std::string_view key) const {
  std::vector<PolicyHash> out(global_hashes_.begin(), global_hashes_.end());
  // Only the first PageHashes with this key is used; a key with no entry gets the global hashes
  // alone.
  const auto page = std::ranges::find(page_hashes_, key, &PageHashes::key);
  if (page != page_hashes_.end()) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

}  // namespace quarle::web
