/*
 * Turns a URL's host text into its serialised form. parse_host sends a bracketed host to the IPv6
 * parser and rewrites its eight pieces. A host parsed as opaque goes through a forbidden-byte
 * check and C0 percent-encoding. Any other host is a domain: it is percent-decoded, read lossily
 * as UTF-8, passed to domain_to_ascii and checked byte by byte again. A domain whose last label is
 * a number is parsed as IPv4 and returned in dotted-decimal form.
 */
#include "util/url_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/idna.hpp"
#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

namespace quarle::util {
namespace {

constexpr int kEof = -1;

bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_digit_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  // Only called for hex digits. OR-ing 0x20 lowercases 'A'..'F', so 'B' and 'b' both give 11.
  return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host_code_point(unsigned char c) {
  // The explicit length is needed because the list starts with a NUL byte, and a view built from a
  // plain C string would stop there.
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part, and adjacent or trailing separators give empty parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// ---- IPv4 ----

// Values are capped well above 2^32 so that overflow cannot wrap.
constexpr std::uint64_t kIpv4Cap = std::uint64_t{1} << 40;

// A "0x" or "0X" prefix selects hex and any other leading 0 selects octal, so "0x10" is 16, "010"
// is 8 and "10" is 10. A bare "0x" has no digits left and gives 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_digit_value(c);
    } else if ((radix == 10 && is_ascii_digit(c)) || (radix == 8 && c >= '0' && c <= '7')) {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    // value stays at or below 2^40, so value * 16 + 15 stays below 2^45 and cannot wrap.
    // parse_ipv4 rejects anything that large.
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     kIpv4Cap);
  }
  return value;
}

// Whether the last label of a domain (ignoring one trailing dot) makes it an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split(domain, '.');
  // One trailing dot is ignored, so "1.2.3.4." looks at "4". An empty domain is not a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // All digits is enough, even when the label is out of range. Otherwise a hex or octal label such
  // as "0x7f" also counts.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address: too many parts");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address: bad number");
    numbers.push_back(*number);
  }
  // Every part except the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address: part out of range");
  }
  const unsigned free_bits = 8 * static_cast<unsigned>(5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << free_bits)) {
    return fail("invalid IPv4 address: out of range");
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Earlier parts fill bytes from the top: part i is shifted left by 8 * (3 - i).
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

Result<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  // compress is the piece index just after a "::". piece is raised before it is set, so "::"
  // always stands for at least one zero piece.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const auto bad = [] { return fail("invalid IPv6 address"); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return bad();
    if (at(p) == ':') {
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits make one piece. A fifth leaves p on a hex digit, which the checks
    // below reject.
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad();
      // Rewinds over the hex digits, which were really the first IPv4 number, and requires room
      // for two more pieces.
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (!is_ascii_digit(at(p))) return bad();
        while (is_ascii_digit(at(p))) {
          const auto number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return bad();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ':' is an error.
      if (at(p) == kEof) return bad();
    } else if (at(p) != kEof) {
      return bad();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces written after compress to the end, last first. For "1::2", piece 0 holds 1,
    // compress is 2, the 2 sits in piece 2, and one swap moves it to piece 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // best starts at 1, so a lone zero piece is written as "0". The strict > keeps the first of
  // equally long runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before the run already wrote its ':', so one more is enough unless the run
      // starts the address. A run at the end gives "[1::]".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    // Writes lowercase hex without leading zeros. A zero piece gives no digits and is written as
    // "0".
    for (unsigned v = address[i]; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex.empty() ? "0" : hex;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- domains ----

Result<std::string> parse_domain(std::string_view input) {
  auto ascii = domain_to_ascii(utf8_lossy(percent_decode(input)));
  if (!ascii) return ascii;
  // Checks again after conversion: any byte from 0x80 up, or any forbidden domain byte, fails.
  for (const char c : *ascii) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || is_forbidden_domain_code_point(b)) return fail("invalid domain character");
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid host character");
    }
  }
  return percent_encode(input, EncodeSet::C0Control);
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  // A host is IPv6 only when it both starts with '[' and ends with ']'. The brackets are stripped
  // here and written back by serialize_ipv6.
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  return parse_domain(input);
}

}  // namespace quarle::util
