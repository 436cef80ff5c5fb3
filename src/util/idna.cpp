/*
 * Implements the URL Standard's domain-to-ASCII step. Plain ASCII names without "xn--" labels are
 * only lower-cased; all other names go through a shared ICU UTS #46 processor. ICU's errors are
 * then filtered, and the ones the Standard turns off are ignored.
 */
#include "util/idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace quarle::util {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One processor for the whole program: ICU's UTS #46 objects are immutable and thread-safe.
const UIDNA* processor() {
  // A function-local static is built once, even when several threads call this at the same time.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> made(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status));
    // If ICU cannot create the processor, this stays null, and domain_to_ascii reports that
    // international names are unavailable.
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return idna.get();
}

// The checks that the URL Standard turns off: DNS lengths (empty labels included) and hyphens.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII text without a label that starts with "xn--" needs nothing but lower-casing.
bool needs_processing(std::string_view domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return true;
  std::size_t start = 0;
  // The test checks the first four characters of each label. The <= bound also visits the empty
  // label after a trailing dot. For example, in "a.XN--b" the second label starts with "XN--", so
  // processing is needed.
  while (start <= domain.size()) {
    const auto label = domain.substr(start, 4);
    if (label.size() == 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    const auto dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!needs_processing(domain)) {
    out.resize(domain.size());
    std::transform(domain.begin(), domain.end(), out.begin(), ascii_lower);
  } else {
    const UIDNA* idna = processor();
    if (idna == nullptr) return fail("international domain names are not available");
    // ICU counts in 32-bit lengths.
    if (domain.size() > std::numeric_limits<std::int32_t>::max() / 8) {
      return fail("invalid international domain name");
    }
    // The first buffer is a guess. If ICU reports overflow, it returns the length it needs, and
    // the loop tries once more with exactly that size.
    out.resize(domain.size() * 4 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const std::int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                 out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.resize(static_cast<std::size_t>(length));
        continue;
      }
      // Overflowing a second time is also a failure here. The same applies to any error outside
      // kIgnoredErrors, even when the status is success.
      if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
        return fail("invalid international domain name");
      }
      out.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  // Reached for empty input, for example, because "" needs no processing and lower-cases to "".
  if (out.empty()) return fail("empty host");
  return out;
}

}  // namespace quarle::util
