/*
 * Repairs UTF-8 in one pass: well-formed sequences are copied unchanged, and each ill-formed one
 * becomes a single U+FFFD.
 */
#include "util/utf8.hpp"

namespace quarle::util {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // The lead byte fixes how many continuation bytes follow, and E0, ED, F0 and F4 narrow the
    // range allowed for the first of them. C0, C1 and F5 to FF cannot start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (lead == 0xE0) lower = 0xA0;  // no overlong forms
      if (lead == 0xED) upper = 0x9F;  // no surrogates
      needed = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      if (lead == 0xF0) lower = 0x90;  // no overlong forms
      if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
      needed = 3;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    std::size_t seen = 0;
    while (seen < needed && next < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[next]);
      // E0 80 gives two replacements: 80 is below A0, so E0 alone is replaced, and 80 is then
      // tried as a lead byte and replaced again.
      if (byte < lower || byte > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++next;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, next - i));
    } else {
      // One replacement for the valid prefix; the byte that broke it starts afresh.
      out += kReplacement;
    }
    i = next;
  }
  return out;
}

}  // namespace quarle::util
