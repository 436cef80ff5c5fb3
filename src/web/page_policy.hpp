#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "config/product_config.hpp"
#include "util/error.hpp"
#include "util/random.hpp"
#include "web/asset_table.hpp"

namespace quarle::web {

// Texts a page may carry as nonce attribute values; each occurrence is replaced when served.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUARLE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUARLE_STYLE_NONCE__";

// Where nonces come from: the operating system's random source, unless a test says otherwise.
using NonceSource = std::function<util::Result<std::uint64_t>()>;

struct PagePolicy {
  std::string header;  // the Content-Security-Policy value
  std::string page;    // the page text with its nonce placeholders replaced
};

// Builds the policy of one HTML page from the configured policy text: script-src and style-src
// (where `modification` allows) admit the page's fresh nonces and its hashes. Fails only when
// no random number can be had, with "failed to get random bytes" (kind RandomSource).
util::Result<PagePolicy> build_page_policy(std::string_view policy, std::string page,
                                           std::span<const PolicyHash> hashes,
                                           const config::CspModification& modification,
                                           const NonceSource& nonce = util::random_u64);

}  // namespace quarle::web
