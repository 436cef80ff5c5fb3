// URL Pattern parsing and matching: the first line is the constructor string, every further line
// a URL it is tested against. A pattern that parses has a normalised string for every component.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.hpp"
#include "util/url.hpp"
#include "util/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarle::util::UrlPattern;
  auto [constructor, rest] = quarle::fuzz::split_once(quarle::fuzz::text(data, size), '\n');
  const auto pattern = UrlPattern::parse(constructor);
  if (!pattern) return 0;
  for (const auto* component :
       {&pattern->protocol(), &pattern->username(), &pattern->password(), &pattern->hostname(),
        &pattern->port(), &pattern->pathname(), &pattern->search(), &pattern->hash()}) {
    (void)component->size();
  }
  while (!rest.empty()) {
    auto [line, next] = quarle::fuzz::split_once(rest, '\n');
    rest = next;
    const bool matched = pattern->test(line);
    if (const auto url = quarle::util::Url::parse(line)) {
      quarle::fuzz::check(pattern->test(*url) == matched,
                          "a string and its parsed URL match alike");
    } else {
      quarle::fuzz::check(!matched, "a string that is not a URL matches nothing");
    }
  }
  return 0;
}
