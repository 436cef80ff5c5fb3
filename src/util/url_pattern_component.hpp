#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/url_pattern_syntax.hpp"

namespace quarle::util::url_pattern {

// One compiled component of a URL pattern: its normalised pattern string and a matcher that
// decides whether a component of a URL matches it.
//
// The matcher walks the parts once each, keeping the set of positions in the text that the
// parts so far can end at, so it needs no backtracking. Parts it cannot match that way
// (regular-expression groups, "*" and "+" repeats) are refused when compiling.
class Component {
 public:
  static Result<Component> compile(std::string_view pattern, const EncodingCallback& encode,
                                   const Options& options);

  const std::string& pattern_string() const { return pattern_string_; }
  bool matches(std::string_view text) const;
  // The one string the component matches, when it is plain text ("" for an empty pattern).
  std::optional<std::string> fixed_text() const;

 private:
  enum class Group { None, Segment, Full };
  // Prefix, group and suffix in a row; plain text is a prefix without a group.
  struct Piece {
    std::string prefix;
    Group group = Group::None;
    std::string suffix;
    bool optional = false;
  };

  std::string pattern_string_;
  std::vector<Piece> pieces_;
  std::optional<char> delimiter_;
};

// Whether the protocol component matches one of the special schemes.
bool matches_special_scheme(const Component& protocol);

}  // namespace quarle::util::url_pattern
