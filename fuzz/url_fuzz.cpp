// The URL parser: any input, alone or against a base given after the first line break. A parsed
// URL's href parses again to the same href, its origin and parts are readable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "util/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarle::util::Url;
  const auto [input, base_text] = quarle::fuzz::split_once(quarle::fuzz::text(data, size), '\n');
  auto base = Url::parse(base_text);
  const auto url = Url::parse(input, base ? &*base : nullptr);
  if (!url) return 0;
  const std::string href = url->href();
  const auto again = Url::parse(href);
  quarle::fuzz::check(again.has_value(), "an href parses again");
  quarle::fuzz::check(again->href() == href, "an href parses to itself");
  quarle::fuzz::check(again->origin() == url->origin(), "a re-parsed URL keeps its origin");
  (void)url->pathname();
  return 0;
}
