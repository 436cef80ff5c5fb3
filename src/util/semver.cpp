/*
 * Parses, prints and orders semantic versions. parse cuts the text at the first '+' into build
 * metadata, then cuts the rest at its first '-' into the pre-release, checks both identifier
 * lists, and requires exactly three numeric core parts. Ordering has two layers. operator<=>
 * compares the three numbers, then the pre-release identifiers, and ignores build metadata.
 * compare_all calls compare_build only when that comparison is equal.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace quarle::util {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always yields at least one part. An empty string or a stray dot gives an empty part, which
// is_identifier and is_digits reject, so "1.2." fails.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    // When no dot remains, npos as the length takes the rest of the string.
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return fail("invalid " + std::string(what) + " version number");
  // A lone "0" is accepted, but "01" is rejected.
  if (s.size() > 1 && s.front() == '0') {
    return fail(std::string(what) + " version number has a leading zero");
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // All bytes are digits by now, so the only failure left is a value above the uint64 range, such
  // as 18446744073709551616.
  if (ec != std::errc{} || end != s.data() + s.size()) {
    return fail(std::string(what) + " version number is too large");
  }
  return value;
}

// Only pre-release identifiers pass numeric_without_zero, so build metadata may keep numbers like
// "001".
Result<void> check_identifiers(std::string_view s, bool numeric_without_zero,
                               std::string_view what) {
  for (const auto part : split_dots(s)) {
    if (!is_identifier(part)) return fail("invalid " + std::string(what) + " identifier");
    if (numeric_without_zero && is_digits(part) && part.size() > 1 && part.front() == '0') {
      return fail(std::string(what) + " number has a leading zero");
    }
  }
  return {};
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) {
    // A version without pre-release ranks above one with it.
    if (a.empty() && b.empty()) return std::strong_ordering::equal;
    return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const bool na = is_digits(pa[i]);
    const bool nb = is_digits(pb[i]);
    if (na && nb) {
      // Numeric identifiers compare by value; without leading zeros, length orders first.
      if (pa[i].size() != pb[i].size()) return pa[i].size() <=> pb[i].size();
      if (const auto c = pa[i].compare(pb[i]); c != 0) return c <=> 0;
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const auto c = pa[i].compare(pb[i]); c != 0) {
      return c <=> 0;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher, so "alpha" < "alpha.1".
  return pa.size() <=> pb.size();
}

// Build metadata identifiers: numeric ones by value (leading zeros allowed, then by length),
// below alphanumeric ones, which compare as ASCII text; a shorter list of equal identifiers first.
std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  // Compares the bools "has build": an empty build (false) sorts below a present one (true).
  if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const bool na = is_digits(pa[i]);
    const bool nb = is_digits(pb[i]);
    if (na && nb) {
      // Leading zeros are stripped. For "0" or "000", find_first_not_of finds nothing, so min
      // clamps the offset to the size and leaves an empty text; the original length then orders
      // "0" before "000".
      const auto ta = pa[i].substr(std::min(pa[i].find_first_not_of('0'), pa[i].size()));
      const auto tb = pb[i].substr(std::min(pb[i].find_first_not_of('0'), pb[i].size()));
      if (ta.size() != tb.size()) return ta.size() <=> tb.size();
      if (const auto c = ta.compare(tb); c != 0) return c <=> 0;
      // For the same value, fewer leading zeros sorts first, so "7" < "007".
      if (pa[i].size() != pb[i].size()) return pa[i].size() <=> pb[i].size();
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const auto c = pa[i].compare(pb[i]); c != 0) {
      return c <=> 0;
    }
  }
  return pa.size() <=> pb.size();
}

}  // namespace

Result<SemVer> SemVer::parse_tag(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return parse(text);
}

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is cut first, so a '-' inside it, as in "1.0.0+a-b", is not taken for a
  // pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto ok = check_identifiers(v.build, false, "build metadata"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // The first '-' in what remains starts the pre-release, and later dashes, as in "1.0.0-rc-1",
  // belong to it.
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto ok = check_identifiers(v.pre_release, true, "pre-release"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const auto parts = split_dots(core);
  if (parts.size() != 3) return fail("version must have major, minor and patch numbers");
  auto major = parse_number(parts[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(parts[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(parts[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  // Numbers print without leading zeros, which parse also demands, and both identifier lists are
  // copied verbatim, so parsing the result gives a version that compare_all finds equal.
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (const auto c = major <=> other.major; c != 0) return c;
  if (const auto c = minor <=> other.minor; c != 0) return c;
  if (const auto c = patch <=> other.patch; c != 0) return c;
  return compare_pre_release(pre_release, other.pre_release);
}

std::strong_ordering SemVer::compare_all(const SemVer& other) const {
  if (const auto c = *this <=> other; c != 0) return c;
  return compare_build(build, other.build);
}

}  // namespace quarle::util
