// The pieces of the download that need no server: the package buffer and Content-Length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/byte_buffer.hpp"
#include "update/http_client.hpp"
#include "update/http_status.hpp"

namespace quarle::update {
namespace {

// Both buffers get the same chunks, 1 to 97 bytes long, which total 146685 bytes. The reserved
// buffer therefore outgrows its 100000-byte reservation partway through.
TEST(ByteBuffer, KeepsEveryByteWhetherReservedOrGrown) {
  std::vector<std::uint8_t> expected;
  ByteBuffer grown;
  ByteBuffer reserved;
  ASSERT_TRUE(reserved.reserve(100000));
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(i % 97) + 1);
    // The chunk starts zeroed, so every byte of chunk i becomes i modulo 256. For example, chunk
    // 300 is filled with 44.
    for (auto& b : chunk) b = static_cast<std::uint8_t>(i + b * 31);
    ASSERT_TRUE(grown.append(chunk));
    ASSERT_TRUE(reserved.append(chunk));  // past the reservation too
    expected.insert(expected.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(std::vector<std::uint8_t>(grown.begin(), grown.end()), expected);
  EXPECT_EQ(std::vector<std::uint8_t>(reserved.begin(), reserved.end()), expected);
  // The moved-from buffer must end up empty, not merely in some valid state.
  ByteBuffer moved = std::move(grown);
  EXPECT_EQ(moved.size(), expected.size());
  EXPECT_TRUE(grown.empty());
}

TEST(ContentLength, DecimalDigitsWithAnOptionalPlus) {
  EXPECT_EQ(parse_content_length("268435456"), 268435456U);
  EXPECT_EQ(parse_content_length("+42"), 42U);
  EXPECT_EQ(parse_content_length("0"), 0U);
  // The cases are an empty text, a lone sign, a minus, a letter, leading whitespace, a fraction,
  // and a value too large to represent.
  for (const char* bad : {"", "+", "-1", "12a", " 12", "1.5", "99999999999999999999999"}) {
    EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
  }
}

TEST(HttpStatus, CodeAndReasonPhrase) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace quarle::update
