// The release manifest: decoding and reading. A release that is read has a version that
// prints and reads back as itself, and entries whose URLs parse.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "update/release.hpp"
#include "util/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::update;
  const auto body = quarle::fuzz::text(data, size);
  const auto document = decode_manifest(body);
  if (!document) return 0;
  const auto release = parse_release(*document);
  const auto direct = parse_release_text(body);
  quarle::fuzz::check(release.has_value() == direct.has_value(),
                      "both ways of reading a manifest agree");
  if (!release) return 0;
  const auto version = quarle::util::SemVer::parse(release->version.to_string());
  quarle::fuzz::check(version && version->compare_all(release->version) == 0,
                      "a release's version reads back as itself");
  const auto check_entry = [](const PlatformEntry& entry) {
    quarle::fuzz::check(quarle::util::Url::parse(entry.url).has_value(), "an entry's URL is a URL");
  };
  if (const auto& flat = release->flat; flat.has_value()) check_entry(*flat);
  if (const auto& platforms = release->platforms; platforms.has_value()) {
    for (const auto& [platform, entry] : *platforms) check_entry(entry);
  }
  return 0;
}
