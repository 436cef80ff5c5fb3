// A page's policy from a configured policy text (the first line) and the page (the rest): the
// nonce placeholders of each kind that the policy may admit are all replaced, each by a nonce
// that the policy names; the policy written reads back as itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/product_config.hpp"
#include "fuzz_input.hpp"
#include "web/asset_table.hpp"
#include "web/page_policy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::web;
  static constexpr std::array<PolicyHash, 2> kHashes{
      PolicyHash{HashKind::Script, "'sha256-c2NyaXB0'"},
      PolicyHash{HashKind::Style, "'sha256-c3R5bGU='"}};
  const auto [policy, page] = quarle::fuzz::split_once(quarle::fuzz::text(data, size), '\n');
  quarle::config::CspModification modification;
  // Half of the inputs with script-src closed to changes.
  if (!page.empty() && (page.front() & 1) != 0) {
    modification.all_allowed = false;
    modification.forbidden = {"script-src"};
  }
  const NonceSource nonce = [] { return std::uint64_t{42}; };
  const auto built = build_page_policy(policy, std::string(page), kHashes, modification, nonce);
  quarle::fuzz::check(built.has_value(), "a policy is built when nonces can be had");
  quarle::fuzz::check(!modification.allows("script-src") ||
                          built->page.find(kScriptNoncePlaceholder) == std::string::npos,
                      "no script nonce placeholder is left in the page");
  quarle::fuzz::check(built->page.find(kStyleNoncePlaceholder) == std::string::npos,
                      "no style nonce placeholder is left in the page");
  if (page.find(kStyleNoncePlaceholder) != std::string_view::npos) {
    quarle::fuzz::check(built->header.find("'nonce-42'") != std::string::npos,
                        "the policy names the nonce it put in the page");
  }
  // The policy it writes reads back as itself when nothing is added.
  const auto again = build_page_policy(built->header, std::string(), {}, {}, nonce);
  quarle::fuzz::check(again.has_value() && again->header == built->header,
                      "a written policy reads back as itself");
  return 0;
}
