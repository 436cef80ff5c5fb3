/*
 * Applies the URL Standard's percent-encode sets. Each set is a chain of predicates, and each one
 * extends the one before it. percent_encode writes %XX for each byte in the chosen set;
 * percent_decode reverses only well-formed escapes.
 */
#include "util/percent_encoding.hpp"

#include <string_view>

namespace quarle::util {
namespace {

// Besides C0 controls, this set includes DEL and every non-ASCII byte, so UTF-8 sequences are
// always encoded.
bool is_c0_control_set(unsigned char b) {
  return b < 0x20 || b > 0x7E;
}

bool is_query_set(unsigned char b) {
  return is_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool is_path_set(unsigned char b) {
  return is_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}

bool is_userinfo_set(unsigned char b) {
  return is_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char b, EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return is_c0_control_set(b);
    case EncodeSet::Fragment:
      return is_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      return is_query_set(b);
    case EncodeSet::SpecialQuery:
      return is_query_set(b) || b == '\'';
    case EncodeSet::Path:
      return is_path_set(b);
    case EncodeSet::Userinfo:
      return is_userinfo_set(b);
    case EncodeSet::Component:
      // The range '$' to '&' covers $ % &, so a literal "%" is escaped too.
      return is_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
  }
  // This is reached only for a value outside the enumerators, and then it encodes the byte.
  return true;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b, set)) {
      out.push_back('%');
      // The high and low nibbles pick the hex digits. For example, a space (0x20) becomes "%20",
      // and byte 0xC3 becomes "%C3".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The escape needs two characters after "%". For example, "%41" decodes to "A", while "%4" at
    // the end and "%zz" are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace quarle::util
