// Semantic versions: two versions, one per line. A version prints and reads back as itself, and
// the two orders agree with each other and reverse when the operands do.
#include <compare>
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "util/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarle::util::SemVer;
  const auto [first, second] = quarle::fuzz::split_once(quarle::fuzz::text(data, size), '\n');
  const auto a = SemVer::parse_tag(first);
  const auto b = SemVer::parse(second);
  for (const auto* version : {&a, &b}) {
    if (!*version) continue;
    const auto again = SemVer::parse((*version)->to_string());
    quarle::fuzz::check(again && again->compare_all(**version) == 0,
                        "a version reads back as itself");
  }
  if (a && b) {
    const auto forward = *a <=> *b;
    quarle::fuzz::check((*b <=> *a) == (0 <=> forward), "precedence reverses with its operands");
    const auto total = a->compare_all(*b);
    quarle::fuzz::check(forward == 0 || total == forward, "the total order keeps precedence");
    quarle::fuzz::check((total == 0) == (a->to_string() == b->to_string()),
                        "equal in every part means the same text");
  }
  return 0;
}
