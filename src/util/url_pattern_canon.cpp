/*
 * Puts the fixed text of each URL component into the form URL parsing produces, so that pattern
 * text and URL text compare equal. Username, password, opaque path, search and hash are
 * percent-encoded with their component's encode set. Protocol and special pathnames are parsed
 * inside a placeholder URL and the parsed part is read back. The hostname goes through parse_host,
 * and the port is parsed here digit by digit. Each function returns an error rather than a value
 * the URL parser would have cut short.
 */
#include "util/url_pattern_canon.hpp"

#include <algorithm>
#include <cstdint>

#include "util/percent_encoding.hpp"
#include "util/url.hpp"
#include "util/url_host.hpp"
#include "util/utf8.hpp"

namespace quarle::util::url_pattern {
namespace {

// The URL parser drops tabs and newlines wherever they are.
std::string without_tabs_and_newlines(std::string_view value) {
  // Invalid UTF-8 is converted by utf8_lossy first; only then are tab, newline and carriage-return
  // bytes erased.
  std::string out = utf8_lossy(value);
  std::erase_if(out, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return out;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The scheme is checked by parsing it at the front of a whole URL. The parsed scheme must equal
  // the ASCII-lowercased input, so "HTTPS" yields "https", while text the parser would reject or
  // read differently fails.
  const auto url = Url::parse(std::string(value) + "://dummy.invalid/");
  std::string lowered(value);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  if (!url || url->scheme() != lowered) return fail("invalid scheme \"" + lowered + "\"");
  return url->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(utf8_lossy(value), EncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(utf8_lossy(value), EncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string host = without_tabs_and_newlines(value);
  // A ":" is allowed only between "[" and "]". "[::1]" passes this scan, but "example.com:8080" is
  // refused instead of letting the host parser see a port.
  bool inside_brackets = false;
  for (const char c : host) {
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == '/' || c == '?' || c == '#' || c == '\\' || (c == ':' && !inside_brackets)) {
      return fail("invalid hostname \"" + host + "\"");
    }
  }
  auto parsed = parse_host(host, false);
  if (!parsed) return fail("invalid hostname \"" + host + "\": " + parsed.error().message);
  return parsed;
}

// Letters are lowered, so "[::ABCD]" becomes "[::abcd]"; the address itself is not parsed or
// shortened.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    out.push_back(ascii_lower(c));
  }
  return out;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> scheme) {
  if (value.empty()) return std::string();
  const std::string digits = without_tabs_and_newlines(value);
  // Each digit is checked against 65535 as soon as it is added, so the uint32_t cannot overflow.
  // "65536" fails at its last digit.
  std::uint32_t port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return fail("invalid port \"" + digits + "\"");
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return fail("invalid port \"" + digits + "\"");
  }
  // An empty digit string means the value held only tabs and newlines.
  if (digits.empty()) return std::string();
  if (scheme && default_port(*scheme) == port) return std::string();
  return std::to_string(port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // The piece is read as the path of a special URL. "?" and "#" are path text here, and
  // controls and spaces must survive the trimming of the whole URL: encoding them first gives
  // what the path state gives them.
  std::string input = "https://dummy.invalid";
  if (!leading_slash) input += "/-";
  for (const char c : without_tabs_and_newlines(value)) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '?' || c == '#' || b <= 0x20) {
      input += percent_encode(std::string_view(&c, 1), EncodeSet::Path);
    } else {
      input.push_back(c);
    }
  }
  const auto url = Url::parse(input);
  if (!url) return fail("invalid path \"" + std::string(value) + "\"");
  std::string path = url->pathname();
  if (!leading_slash) path.erase(0, 2);
  return path;
}

// In a URL, "?" or "#" would end an opaque path, so they are refused here instead of being
// encoded.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  const std::string text = without_tabs_and_newlines(value);
  if (text.find_first_of("?#") != std::string::npos) {
    return fail("invalid path \"" + text + "\"");
  }
  return percent_encode(text, EncodeSet::C0Control);
}

Result<std::string> canonicalize_search(std::string_view value) {
  return percent_encode(without_tabs_and_newlines(value), EncodeSet::SpecialQuery);
}

Result<std::string> canonicalize_hash(std::string_view value) {
  return percent_encode(without_tabs_and_newlines(value), EncodeSet::Fragment);
}

}  // namespace quarle::util::url_pattern
