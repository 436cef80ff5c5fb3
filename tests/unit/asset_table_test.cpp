/*
 * Checks AssetTable, which holds brotli-compressed entries keyed by absolute path. get returns an
 * entry's decompressed bytes, iterate visits the entries that decode, and hashes joins the global
 * policy hashes with a page's own. Two tests compare the table built into the program with the
 * page files as served. The fixture builds a small table with a multi-buffer entry, damaged and
 * empty entries, and per-page hashes.
 */
#include "web/asset_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "page_files.hpp"
#include "web/embedded_assets.hpp"

namespace quarle::web {
namespace {

using testing_pages::brotli;
using testing_pages::served_page;
using testing_pages::sha256_source;

// The table the program carries must hold the repository's page files as the build step was
// told to serve them; a stale or wrong build step shows here.
TEST(EmbeddedAssetTable, ServesThePageFilesWithTheHostSubstituted) {
  const AssetTable table = embedded_asset_table();
  // Each name is looked up with a leading slash, because keys are absolute paths.
  for (const std::string name : {"index.html", "start.js", "start.css", "mark.svg"}) {
    SCOPED_TRACE(name);
    const auto bytes = table.get("/" + name);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, served_page(name));
  }
  const auto script = table.get("/start.js");
  ASSERT_TRUE(script);
  const std::string text(script->begin(), script->end());
  // No "@QUARLE_" placeholder may survive the build step; the cloud host must appear instead as an
  // https URL.
  EXPECT_EQ(text.find("@QUARLE_"), std::string::npos);
  EXPECT_NE(text.find(std::string("https://") + QUARLE_CLOUD_HOST_VALUE + "/"), std::string::npos);

  std::map<std::string, std::vector<std::uint8_t>> all;
  table.iterate(
      [&](std::string_view key, std::vector<std::uint8_t> b) { all[std::string(key)] = b; });
  // Exactly four entries means the embedded table holds nothing beyond these page files.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(all["/mark.svg"], served_page("mark.svg"));
}

TEST(EmbeddedAssetTable, RecordsTheServedStartScriptHashForEveryPage) {
  const AssetTable table = embedded_asset_table();
  const std::string start_script_hash = sha256_source(served_page("start.js"));
  const std::vector<PolicyHash> expected = {{HashKind::Script, start_script_hash}};
  // The index page has an entry of its own, with no further hashes.
  EXPECT_EQ(table.hashes("/index.html"), expected);
  // A path with no entry still gets the start script's hash, because it is a global hash and
  // applies to every page.
  EXPECT_EQ(table.hashes("/other.html"), expected);
}

class TestTable : public testing::Test {
 protected:
  // A fixed-seed linear congruential generator gives the same 40000 lowercase letters on every
  // run. The shift by 16 uses the higher bits, since the low bits of a power-of-two-modulus
  // generator repeat quickly.
  static std::vector<std::uint8_t> large_text() {
    // Varied enough that its compressed form spans several 4096-byte input buffers.
    std::vector<std::uint8_t> data(40000);
    std::uint32_t state = 12345;
    for (auto& b : data) {
      state = state * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>('a' + (state >> 16) % 26);
    }
    return data;
  }

  const std::vector<std::uint8_t> page_ = testing_pages::to_bytes("<p>page</p>");
  const std::vector<std::uint8_t> large_ = large_text();
  const std::vector<std::uint8_t> page_stream_ = brotli(page_);
  const std::vector<std::uint8_t> large_stream_ = brotli(large_);
  // Dropping the last 10 bytes ends the stream early, so decompression must fail rather than
  // return a partial result.
  const std::vector<std::uint8_t> truncated_ =
      std::vector<std::uint8_t>(large_stream_.begin(), large_stream_.end() - 10);
  const std::vector<std::uint8_t> garbage_ = testing_pages::to_bytes("not a brotli stream at all");
  // Entry order matters: iterate is expected to visit keys in this order.
  const std::vector<AssetEntry> entries_ = {
      {"/page.html", page_stream_},
      {"/large.txt", large_stream_},
      {"/truncated.txt", truncated_},
      {"/garbage.txt", garbage_},
      {"/empty.txt", {}},
  };
  const std::vector<PolicyHash> global_ = {{HashKind::Script, "'sha256-g'"}};
  const std::vector<PolicyHash> page_hashes_ = {{HashKind::Style, "'sha256-s'"},
                                                {HashKind::Script, "'sha256-p'"}};
  const std::vector<PageHashes> pages_ = {{"/page.html", page_hashes_}};
  const AssetTable table_{entries_, global_, pages_};
};

TEST_F(TestTable, DecompressesStreamsOfAnySize) {
  // Proves the compressed stream really spans more than three 4096-byte buffers, so the
  // multi-buffer decompression path is exercised.
  ASSERT_GT(large_stream_.size(), 3 * 4096u);
  EXPECT_EQ(table_.get("/page.html"), page_);
  EXPECT_EQ(table_.get("/large.txt"), large_);
}

TEST_F(TestTable, BrokenOrMissingEntriesGiveNothing) {
  EXPECT_FALSE(table_.get("/truncated.txt"));
  EXPECT_FALSE(table_.get("/garbage.txt"));
  EXPECT_FALSE(table_.get("/empty.txt"));
  EXPECT_FALSE(table_.get("/absent.txt"));
  // Keys must match exactly, so a path without its leading slash finds nothing.
  EXPECT_FALSE(table_.get("page.html"));

  std::vector<std::string> keys;
  table_.iterate([&](std::string_view key, std::vector<std::uint8_t>) { keys.emplace_back(key); });
  // iterate skips the truncated, garbage and empty entries and keeps table order for the rest.
  EXPECT_EQ(keys, (std::vector<std::string>{"/page.html", "/large.txt"}));
}

TEST_F(TestTable, HashesAreGlobalOnesThenThePages) {
  // Global hashes come first, then the page's own in their listed order, with no reordering by
  // kind.
  const std::vector<PolicyHash> page = {global_[0], page_hashes_[0], page_hashes_[1]};
  EXPECT_EQ(table_.hashes("/page.html"), page);
  // A path with no page entry gets only the global hashes.
  EXPECT_EQ(table_.hashes("/large.txt"), global_);
}

}  // namespace
}  // namespace quarle::web
