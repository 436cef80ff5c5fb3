/*
 * Compiles one component's pattern into a list of pieces and matches text against them by tracking
 * reachable positions. compile() parses the pattern with the shared syntax code, stores its
 * normalised string and turns each supported Part into a Piece. matches() then carries a 0/1
 * vector over text positions through each piece's prefix, group and suffix, and succeeds only if
 * the end of the text is reachable. matches_special_scheme reuses matches() on the protocol
 * component.
 */
#include "util/url_pattern_component.hpp"

#include <algorithm>
#include <array>

namespace quarle::util::url_pattern {
namespace {

using Positions = std::vector<char>;  // Positions[i]: the parts so far can end before text[i]

// Ends of `literal` read at each reachable position.
Positions after_literal(std::string_view text, const Positions& reach, std::string_view literal) {
  if (literal.empty()) return reach;
  Positions out(reach.size(), 0);
  // Only start positions with room for the whole literal are tried. For text "abc", literal "bc"
  // and reach {1,1,0,0}, only i=1 compares equal, so out[3] is set.
  for (std::size_t i = 0; i + literal.size() <= text.size(); ++i) {
    if (reach[i] && text.compare(i, literal.size(), literal) == 0) out[i + literal.size()] = 1;
  }
  return out;
}

// Ends of any run of text: every position at or after the first reachable one.
Positions after_full_wildcard(const Positions& reach) {
  Positions out(reach.size(), 0);
  // If nothing is reachable, find returns end and nothing is filled.
  const auto first = std::find(reach.begin(), reach.end(), 1);
  std::fill(out.begin() + (first - reach.begin()), out.end(), 1);
  return out;
}

// Ends of a non-empty run of text without the delimiter.
Positions after_segment(std::string_view text, const Positions& reach,
                        std::optional<char> delimiter) {
  Positions out(reach.size(), 0);
  bool open = false;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    // A run starts at any reachable position and stays open until a delimiter character is
    // consumed. A reachable position is not itself marked, so the group takes at least one
    // character. For text "a/b", delimiter '/' and reach {1,0,0,0}, out is {0,1,0,0}. Without a
    // delimiter, every character continues the run.
    open = (open || reach[end - 1]) && text[end - 1] != delimiter;
    out[end] = open ? 1 : 0;
  }
  return out;
}

}  // namespace

Result<Component> Component::compile(std::string_view pattern, const EncodingCallback& encode,
                                     const Options& options) {
  auto parts = parse_pattern_string(pattern, options, encode);
  if (!parts) return std::unexpected(parts.error());
  Component component;
  component.pattern_string_ = generate_pattern_string(*parts, options);
  // Only the first delimiter character is kept. With an empty delimiter, segment groups match any
  // non-empty run.
  if (!options.delimiter.empty()) component.delimiter_ = options.delimiter.front();
  for (Part& part : *parts) {
    if (part.type == PartType::Regexp) {
      return fail("regular-expression groups are not supported");
    }
    if (part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore) {
      return fail("repeat modifiers (\"*\" or \"+\" after a group) are not supported");
    }
    Piece piece;
    piece.optional = part.modifier == Modifier::Optional;
    if (part.type == PartType::FixedText) {
      piece.prefix = std::move(part.value);
    } else {
      piece.prefix = std::move(part.prefix);
      piece.group = part.type == PartType::FullWildcard ? Group::Full : Group::Segment;
      piece.suffix = std::move(part.suffix);
    }
    component.pieces_.push_back(std::move(piece));
  }
  return component;
}

bool Component::matches(std::string_view text) const {
  Positions reach(text.size() + 1, 0);
  reach[0] = 1;
  for (const Piece& piece : pieces_) {
    Positions next = after_literal(text, reach, piece.prefix);
    if (piece.group == Group::Full) next = after_full_wildcard(next);
    if (piece.group == Group::Segment) next = after_segment(text, next, delimiter_);
    next = after_literal(text, next, piece.suffix);
    // An optional piece may also be skipped, so every position reachable before it stays reachable
    // after it.
    if (piece.optional) {
      for (std::size_t i = 0; i < next.size(); ++i) {
        if (reach[i]) next[i] = 1;
      }
    }
    reach = std::move(next);
    // Once no position is reachable, no later piece can restore one.
    if (std::find(reach.begin(), reach.end(), 1) == reach.end()) return false;
  }
  // The whole text must be consumed. With no pieces, only the empty text matches.
  return reach.back() != 0;
}

std::optional<std::string> Component::fixed_text() const {
  if (pieces_.empty()) return std::string();
  const Piece& only = pieces_.front();
  // Plain text means exactly one non-optional piece with no group. "https" returns its prefix,
  // while "http{s}?" has two pieces and returns nullopt.
  if (pieces_.size() != 1 || only.group != Group::None || only.optional) return std::nullopt;
  return only.prefix;
}

bool matches_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                               "https", "ws",   "wss"};
  return std::any_of(kSpecial.begin(), kSpecial.end(),
                     [&](std::string_view scheme) { return protocol.matches(scheme); });
}

}  // namespace quarle::util::url_pattern
