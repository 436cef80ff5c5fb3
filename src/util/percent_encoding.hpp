#pragma once

#include <string>
#include <string_view>

namespace quarle::util {

// The percent-encode sets of the WHATWG URL Standard, each described by what it adds to the
// set it extends.
enum class EncodeSet {
  C0Control,     // C0 controls and every byte above 0x7E
  Fragment,      // C0Control and space " < > `
  Query,         // C0Control and space " # < >
  SpecialQuery,  // Query and '
  Path,          // Query and ? ^ ` { }
  Userinfo,      // Path and / : ; = @ [ \ ] ^ |
  Component,     // Userinfo and $ % & + ,
};

// Whether a byte of UTF-8 text is percent-encoded under the set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Percent-encodes, as %XX with upper-case hex, each byte of UTF-8 text that is in the set.
std::string percent_encode(std::string_view text, EncodeSet set);

// Replaces each "%" followed by two hex digits by that byte; any other "%" is kept.
std::string percent_decode(std::string_view text);

}  // namespace quarle::util
