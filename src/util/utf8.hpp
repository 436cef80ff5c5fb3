#pragma once

#include <string>
#include <string_view>

namespace quarle::util {

// Decodes bytes as UTF-8 and re-encodes them, each invalid sequence (its maximal subpart)
// replaced by U+FFFD, as the WHATWG Encoding standard's decoder does.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quarle::util
