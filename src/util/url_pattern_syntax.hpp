#pragma once

// The pattern-string syntax of URL Pattern: the tokenizer, the parser that turns one
// component's pattern string into a part list, and the normalised pattern string of a part list.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::util::url_pattern {

// Code points of UTF-8 text (invalid sequences become U+FFFD), and back.
std::u32string to_code_points(std::string_view text);
std::string to_utf8(std::u32string_view code_points);

enum class TokenType {
  Open,           // {
  Close,          // }
  Regexp,         // (...), the value without the parentheses
  Name,           // :name, the value without the colon
  Char,           // any other code point
  EscapedChar,    // \c, the value without the backslash
  OtherModifier,  // ? or +
  Asterisk,       // *
  End,
  InvalidChar,  // only under the lenient policy
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // in code points
  std::string value;      // UTF-8
};

enum class TokenizePolicy { Strict, Lenient };

// Fails under the strict policy where the lenient one would produce an InvalidChar token.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // the text of FixedText, the expression of Regexp, else empty
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// How one component reads its pattern: the code point a named group stops at, and the code
// point that becomes a group's automatic prefix ("" for none).
struct Options {
  std::string_view delimiter;
  std::string_view prefix;
};

inline constexpr Options kDefaultOptions{.delimiter = "", .prefix = ""};
inline constexpr Options kHostnameOptions{.delimiter = ".", .prefix = ""};
inline constexpr Options kPathnameOptions{.delimiter = "/", .prefix = "/"};

// Validates and encodes one piece of fixed text of a component.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode);

// The regular expression that a named group without an expression stands for.
std::string segment_wildcard_regexp(const Options& options);

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// Whether the code point may start (first) or continue a group name.
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace quarle::util::url_pattern
