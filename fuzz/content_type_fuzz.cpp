// The content sniffer and the media-type reader: any bytes, with a path taken from the first
// line. A media type's essence reads back as itself.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "web/content_type.hpp"
#include "web/media_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::web;
  const auto input = quarle::fuzz::text(data, size);
  const auto [path, rest] = quarle::fuzz::split_once(input, '\n');
  const auto sniffed = sniff_content_type(quarle::fuzz::bytes(data, size));
  const auto type = content_type_for(quarle::fuzz::bytes(data, size), path);
  quarle::fuzz::check(!type.empty(), "every response has a content type");
  if (sniffed) {
    quarle::fuzz::check(media_type_essence(*sniffed).has_value(), "a sniffed type is a media type");
  }
  for (const auto text : {input, rest}) {
    const auto essence = media_type_essence(text);
    if (!essence) continue;
    const auto again = media_type_essence(*essence);
    quarle::fuzz::check(again && *again == *essence, "an essence reads back as itself");
    for (const char c : *essence) {
      quarle::fuzz::check(std::tolower(static_cast<unsigned char>(c)) == c,
                          "an essence is lower case");
    }
  }
  return 0;
}
