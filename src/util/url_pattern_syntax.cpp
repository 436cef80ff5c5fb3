/*
 * Implements the pattern-string syntax in three stages. tokenize turns code points into tokens,
 * always ending with an End token. parse_pattern_string tokenizes under the strict policy, then
 * PatternParser groups the tokens into parts: it gathers adjacent fixed text, numbers the unnamed
 * groups, and passes fixed text, prefixes and suffixes through the caller's encoding callback.
 * generate_pattern_string writes a part list back, adding braces, explicit expressions or
 * backslashes only where the parser would otherwise read the text differently.
 */
#include "util/url_pattern_syntax.hpp"

#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "util/utf8.hpp"

namespace quarle::util::url_pattern {

// Depends on utf8_lossy: after it, every lead byte has all its continuation bytes, so the
// fixed-length reads stay in bounds. For "é" (C3 A9), c starts as 0x03 and becomes (0x03 << 6) |
// 0x29 = 0xE9.
std::u32string to_code_points(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    std::size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xF0) {
      length = 4;
      c = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0FU;
    } else if (lead >= 0x80) {
      length = 2;
      c = lead & 0x1FU;
    }
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3FU);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The inverse of to_code_points: the size of the code point picks a 1-to-4-byte form, so 0xE9
// becomes 0xC3 0xA9.
std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// '$' and '_' are allowed anywhere. Otherwise ICU's ID_Start decides the first code point, and
// ID_Continue (plus ZWNJ and ZWJ) decides the rest. Digits are not ID_Start, so a Name token never
// starts with a digit.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$' || c == U'_') return true;
  const auto cp = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START) != 0;
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE) != 0;
}

// ---- tokenizer ----

namespace {

// Walks the code points once. index_ is the start of the current token, and next_index_ is the
// code point after the one last read into code_point_.
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run();

 private:
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }
  void get_next() { code_point_ = input_[next_index_++]; }

  // Records a token that starts at index_, with the UTF-8 of the given code-point range as its
  // value, then moves index_ to next_position, where run resumes.
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    tokens_.push_back(Token{type, index_, to_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add(TokenType type) { add(type, next_index_, index_); }

  // Strict: the whole tokenizing fails. Lenient: the code points become an InvalidChar token.
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) return false;
    add(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  bool name();
  bool regexp();

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

// Called after ':' has been read, so next_index_ is the first code point of the name. "a:x-y"
// gives the name "x". If no code point qualifies, the lenient policy turns the lone ':' into an
// InvalidChar token.
bool Tokenizer::name() {
  const std::size_t name_start = next_index_;
  std::size_t name_position = name_start;
  while (name_position < input_.size()) {
    seek_and_get_next(name_position);
    if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
    name_position = next_index_;
  }
  if (name_position <= name_start) return error(name_start, index_);
  add(TokenType::Name, name_position, name_start);
  return true;
}

// Called after '(' has been read. Depth counting closes nested groups at the matching ')', and
// escaped code points are skipped as units. It rejects non-ASCII, a leading '?', a trailing
// backslash, an unclosed or empty expression, and any nested '(' not followed by '?'.
bool Tokenizer::regexp() {
  std::size_t depth = 1;
  const std::size_t regexp_start = next_index_;
  std::size_t regexp_position = regexp_start;
  const auto fail_here = [&] { return error(regexp_start, index_); };
  while (regexp_position < input_.size()) {
    seek_and_get_next(regexp_position);
    if (code_point_ >= 0x80) return fail_here();
    if (regexp_position == regexp_start && code_point_ == U'?') return fail_here();
    if (code_point_ == U'\\') {
      if (regexp_position == input_.size() - 1) return fail_here();
      get_next();
      if (code_point_ >= 0x80) return fail_here();
      regexp_position = next_index_;
      continue;
    }
    if (code_point_ == U')') {
      if (--depth == 0) {
        regexp_position = next_index_;
        break;
      }
    } else if (code_point_ == U'(') {
      ++depth;
      if (regexp_position == input_.size() - 1) return fail_here();
      const std::size_t temporary_position = next_index_;
      get_next();
      // Only non-capturing groups may be nested.
      if (code_point_ != U'?') return fail_here();
      // This only peeks at the code point after '('. Rewinding makes the loop read it again.
      next_index_ = temporary_position;
    }
    regexp_position = next_index_;
  }
  if (depth != 0) return fail_here();
  // regexp_position is one past the closing ')', so the value has no parentheses. For "(abc)" at
  // offset 0 this is 5 - 1 - 1 = 3.
  const std::size_t regexp_length = regexp_position - regexp_start - 1;
  if (regexp_length == 0) return fail_here();
  add(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
  return true;
}

// Each iteration emits one token, and its add moves index_ past it. On a strict-policy error,
// index_ has not moved, so the message gives the offset of the token that failed.
Result<std::vector<Token>> Tokenizer::run() {
  while (index_ < input_.size()) {
    seek_and_get_next(index_);
    bool ok = true;
    switch (code_point_) {
      case U'*':
        add(TokenType::Asterisk);
        break;
      case U'+':
      case U'?':
        add(TokenType::OtherModifier);
        break;
      case U'\\':
        // A backslash as the last code point has nothing to escape.
        if (index_ == input_.size() - 1) {
          ok = error(next_index_, index_);
        } else {
          const std::size_t escaped_index = next_index_;
          get_next();
          add(TokenType::EscapedChar, next_index_, escaped_index);
        }
        break;
      case U'{':
        add(TokenType::Open);
        break;
      case U'}':
        add(TokenType::Close);
        break;
      case U':':
        ok = name();
        break;
      case U'(':
        ok = regexp();
        break;
      default:
        add(TokenType::Char);
    }
    if (!ok) return fail("invalid pattern syntax at offset " + std::to_string(index_));
  }
  // The parser depends on this empty End token coming last.
  add(TokenType::End, index_, index_);
  return std::move(tokens_);
}

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// ---- parts ----

namespace {

// Works byte by byte. Multi-byte UTF-8 passes through unchanged, since none of its bytes is ASCII.
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (const char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (const char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

constexpr std::string_view kFullWildcardRegexp = ".*";

// try_consume has no bounds check. It never passes the final End token, because only the last
// check in run accepts that token. Fixed text collects in pending_fixed_value_ until a group or
// the end forces it out as a FixedText part.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  Result<std::vector<Part>> run();

 private:
  const Token* try_consume(TokenType type) {
    if (tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::OtherModifier)) return token;
    return try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* token = try_consume(TokenType::Regexp);
    if (name == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) return result;
      result += token->value;
    }
  }

  Result<void> maybe_add_part_from_pending_fixed_value();
  Result<void> add_part(const std::string& prefix, const Token* name,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token);

  std::vector<Token> tokens_;
  // Held by reference, so the options and the callback must outlive the parser.
  const Options& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  // The names of the groups so far: a pattern of many groups is read in linear time.
  std::unordered_set<std::string> group_names_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

Result<void> PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return {};
  auto encoded = encode_(pending_fixed_value_);
  if (!encoded) return std::unexpected(encoded.error());
  pending_fixed_value_.clear();
  Part part;
  part.value = std::move(*encoded);
  parts_.push_back(std::move(part));
  return {};
}

Result<void> PatternParser::add_part(const std::string& prefix, const Token* name,
                                     const Token* regexp_or_wildcard, const std::string& suffix,
                                     const Token* modifier_token) {
  // The token's value tells '?' and '*' apart. Any other modifier token is '+'.
  Modifier modifier = Modifier::None;
  if (modifier_token != nullptr) {
    if (modifier_token->value == "?") {
      modifier = Modifier::Optional;
    } else if (modifier_token->value == "*") {
      modifier = Modifier::ZeroOrMore;
    } else {
      modifier = Modifier::OneOrMore;
    }
  }
  if (name == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::None) {
    // "{text}": plain text, joined with what comes before and after.
    pending_fixed_value_ += prefix;
    return {};
  }
  // Any gathered fixed text has to become its own part first, so the order is kept.
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
  if (name == nullptr && regexp_or_wildcard == nullptr) {
    // "{text}?": text with a modifier stands alone.
    if (prefix.empty()) return {};
    auto encoded = encode_(prefix);
    if (!encoded) return std::unexpected(encoded.error());
    Part part;
    part.value = std::move(*encoded);
    part.modifier = modifier;
    parts_.push_back(std::move(part));
    return {};
  }

  std::string regexp_value;
  // No expression means the segment wildcard, and '*' means the full wildcard. An expression equal
  // to either one is stored as that type with an empty value, so "(.*)" and '*' give the same
  // part.
  if (regexp_or_wildcard == nullptr) {
    regexp_value = segment_wildcard_;
  } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
    regexp_value = kFullWildcardRegexp;
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  PartType type = PartType::Regexp;
  if (regexp_value == segment_wildcard_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::FullWildcard;
    regexp_value.clear();
  }

  std::string part_name;
  if (name != nullptr) {
    part_name = name->value;
  } else {
    // Custom names never start with a digit, so these numbers cannot clash with them. Two groups
    // with the same custom name fail below.
    part_name = std::to_string(next_numeric_name_++);
  }
  if (!group_names_.insert(part_name).second) {
    return fail("duplicate group name \"" + part_name + "\"");
  }
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
  parts_.push_back(Part{.type = type,
                        .value = std::move(regexp_value),
                        .modifier = modifier,
                        .name = std::move(part_name),
                        .prefix = std::move(*encoded_prefix),
                        .suffix = std::move(*encoded_suffix)});
  return {};
}

// Each iteration matches one of three shapes: a group with an optional prefix character, one fixed
// code point, or a braced group. Anything else has to be End, which ends the loop after pending
// text is flushed.
Result<std::vector<Part>> PatternParser::run() {
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::Char);
    const Token* name_token = try_consume(TokenType::Name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token != nullptr || regexp_or_wildcard != nullptr) {
      // [prefix char] group [modifier]
      std::string prefix = char_token != nullptr ? char_token->value : "";
      // In a pathname, "/:id" gives a group with prefix "/". "a:id" gives fixed text "a" and then
      // the group, because 'a' is not the component's prefix.
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) {
        return std::unexpected(added.error());
      }
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    const Token* fixed = char_token;
    if (fixed == nullptr) fixed = try_consume(TokenType::EscapedChar);
    if (fixed != nullptr) {
      pending_fixed_value_ += fixed->value;
      continue;
    }
    if (try_consume(TokenType::Open) != nullptr) {
      // { [prefix] [group] [suffix] } [modifier]
      std::string prefix = consume_text();
      name_token = try_consume(TokenType::Name);
      regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      // The prefix already took all the text before any group, so in "{abc}" the suffix is empty.
      std::string suffix = consume_text();
      if (try_consume(TokenType::Close) == nullptr) return fail("a group is not closed with }");
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) {
      return std::unexpected(added.error());
    }
    if (try_consume(TokenType::End) == nullptr) {
      // Any token the shapes above do not place is an error, such as a lone '}' or a modifier with
      // no group before it.
      return fail("unexpected \"" + tokens_[index_].value + "\" in pattern");
    }
  }
  return std::move(parts_);
}

std::string modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

bool starts_with_name_code_point(std::string_view text) {
  const auto code_points = to_code_points(text);
  return !code_points.empty() && is_valid_name_code_point(code_points.front(), false);
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(to_code_points(input), TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Writes each part in a short form that the parser reads back as the same part. Numeric names are
// left out because the parser regenerates them.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      // Fixed text with a modifier only parses inside braces, as in "{abc}?".
      result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      continue;
    }
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A custom-named segment wildcard with no modifier would take in what follows it. Text
    // starting with a name code point would extend the name (":id" followed by "x" reads as
    // ":idx"), and an unnamed group after it would become its expression or modifier. The braces
    // end the name.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = starts_with_name_code_point(next->value);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // Fixed "/" followed by ":id" with no prefix would read back as one group with prefix "/".
    // Braces give "/{:id}" instead.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix.front()) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare '*' right after a group with no modifier would read back as that group's modifier.
      // In that case, and for a custom name, "(.*)" is written instead.
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::FixedText ||
           previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // Name "id" with suffix "x" gives "{:id\x}", so the suffix does not extend the name.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        starts_with_name_code_point(part.suffix)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace quarle::util::url_pattern
