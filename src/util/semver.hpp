#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::util {

// A semantic version (major.minor.patch[-pre-release][+build]).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, empty when absent
  std::string build;        // build metadata, empty when absent; ignored by comparison

  static Result<SemVer> parse(std::string_view text);
  // As parse(), after dropping any leading "v" characters ("v1.2.3", as release tags write it).
  static Result<SemVer> parse_tag(std::string_view text);
  std::string to_string() const;

  // Precedence by the semantic-versioning rules; build metadata does not count.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

  // A total order: precedence first, build metadata only to break an otherwise exact tie (no
  // build metadata sorts first). Equal only when every part is equal.
  std::strong_ordering compare_all(const SemVer& other) const;
};

}  // namespace quarle::util
