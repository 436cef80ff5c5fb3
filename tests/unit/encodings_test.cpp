/*
 * Unit checks for the two text encodings. Z85 must reproduce its reference vectors and refuse
 * input whose length is not a multiple of four. Base64 must round-trip every padding length and
 * reject malformed text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/base64.hpp"
#include "util/z85.hpp"

namespace quarle::util {
namespace {

TEST(Z85, EncodesTheReferenceVectorAndRefusesPartialWords) {
  // The reference vector of ZeroMQ's Z85 description.
  const std::array<std::uint8_t, 8> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::array<std::uint8_t, 4> extremes{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(extremes), "%nSc0");
  const std::array<std::uint8_t, 3> partial{1, 2, 3};
  EXPECT_EQ(z85_encode(partial), std::nullopt);
}

TEST(Base64, RoundTripsEveryPaddingLength) {
  // Lengths 0 to 6 cover every remainder modulo 3, so the encodings end with no padding, two pad
  // characters or one, and always come out a multiple of four long.
  for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const auto encoded = base64_encode(bytes);
    EXPECT_EQ(encoded.size() % 4, 0U);
    EXPECT_EQ(base64_decode(encoded), bytes) << text;
  }
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

TEST(Base64, RejectsMalformedText) {
  // The cases are a short group, a foreign character, three pad characters, data after padding and
  // padding in mid-group.
  for (const char* bad : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "Zm=v"}) {
    EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quarle::util
