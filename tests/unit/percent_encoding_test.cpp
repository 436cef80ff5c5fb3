/*
 * Checks `percent_decode`, `percent_encode` against each encode set, and `utf8_lossy`, which turns
 * bytes into valid UTF-8 by replacing invalid parts with U+FFFD.
 */
#include "util/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "util/utf8.hpp"

namespace quarle::util {
namespace {

struct DecodeCase {
  std::string input;
  std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << "input \"" << c.input << "\"";
}

class PercentDecode : public testing::TestWithParam<DecodeCase> {};

// A `%` without two hex digits after it is kept as it is. In `%%41` the first `%` stays and `%41`
// becomes `A`. Decoding is a single pass, so `%2541` gives `%41` and not `A`.
TEST_P(PercentDecode, DecodesOnlyCompleteEscapes) {
  EXPECT_EQ(percent_decode(GetParam().input), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    All, PercentDecode,
    testing::Values(DecodeCase{"", ""}, DecodeCase{"plain", "plain"}, DecodeCase{"%41%62", "Ab"},
                    DecodeCase{"%c3%A9", "\xC3\xA9"}, DecodeCase{"%00x", std::string("\0x", 2)},
                    DecodeCase{"%FF", "\xFF"},  // bytes, not checked as UTF-8
                    DecodeCase{"%", "%"}, DecodeCase{"%4", "%4"}, DecodeCase{"a%4", "a%4"},
                    DecodeCase{"%zz%4g", "%zz%4g"}, DecodeCase{"%%41", "%A"},
                    DecodeCase{"%2541", "%41"}, DecodeCase{"100%", "100%"}));

struct EncodeCase {
  EncodeSet set;
  std::string encoded;
};

// Every ASCII punctuation mark, a control, DEL and a two-byte character.
const std::string kProbe =
    "\x01 \"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7F\xC3\xA9"
    "a";

class PercentEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, EncodesExactlyTheSetsMembers) {
  EXPECT_EQ(percent_encode(kProbe, GetParam().set), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    All, PercentEncode,
    testing::Values(
        EncodeCase{EncodeSet::C0Control, "%01 \"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~%7F%C3%A9a"},
        EncodeCase{EncodeSet::Fragment, "%01%20%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~%7F%C3%A9a"},
        EncodeCase{EncodeSet::Query, "%01%20%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9a"},
        EncodeCase{EncodeSet::SpecialQuery,
                   "%01%20%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9a"},
        EncodeCase{EncodeSet::Path,
                   "%01%20%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~%7F%C3%A9a"},
        EncodeCase{EncodeSet::Userinfo,
                   "%01%20%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F"
                   "%C3%A9a"},
        EncodeCase{EncodeSet::Component,
                   "%01%20%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C"
                   "%7D~%7F%C3%A9a"}));

// Component encodes `%` itself, so a literal `%h` survives the round trip.
TEST(PercentEncodeDecode, DecodingUndoesComponentEncoding) {
  const std::string text = "a b/c?d=e&f#g%h\xC3\xA9\x01";
  EXPECT_EQ(percent_decode(percent_encode(text, EncodeSet::Component)), text);
}

struct Utf8Case {
  std::string bytes;
  std::string text;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << "bytes";
  for (const unsigned char b : c.bytes) *os << ' ' << std::hex << static_cast<int>(b);
}

class Utf8Lossy : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text);
}

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// A truncated but otherwise valid start, such as E2 82, is one replacement. A lead byte never
// valid (C0, C1, F5 to FF) or followed by an out-of-range second byte (overlong, surrogate, past
// U+10FFFF) is replaced alone, and each continuation byte after it is replaced separately.
// Noncharacters such as U+FFFF are kept.
INSTANTIATE_TEST_SUITE_P(
    All, Utf8Lossy,
    testing::Values(
        Utf8Case{"", ""}, Utf8Case{"ascii", "ascii"},
        Utf8Case{std::string("a\0b", 3), std::string("a\0b", 3)},
        Utf8Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        Utf8Case{"\x80", kFffd}, Utf8Case{"z\xBFz", "z" + kFffd + "z"},
        // A truncated sequence is one replacement, however many bytes it had.
        Utf8Case{"\xE2\x82z", kFffd + "z"}, Utf8Case{"\xF0\x9F\x98", kFffd},
        Utf8Case{"\xF0\x9F\x98\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
        // Overlong forms, surrogates and values past U+10FFFF: every byte is replaced on its own.
        Utf8Case{"\xC0\x80", kFffd + kFffd}, Utf8Case{"\xC1\xBF", kFffd + kFffd},
        Utf8Case{"\xE0\x80\x80", kFffd + kFffd + kFffd},
        Utf8Case{"\xED\xA0\x80", kFffd + kFffd + kFffd},
        Utf8Case{"\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
        Utf8Case{"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        Utf8Case{"\xF5\x80", kFffd + kFffd}, Utf8Case{"\xFF\xFE", kFffd + kFffd}));

}  // namespace
}  // namespace quarle::util
