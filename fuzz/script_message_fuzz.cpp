// The JSON text of a script message, from a page whose URL is fixed. A message that is read
// passes on only headers that make a valid name and value.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "web/bridge_request.hpp"
#include "web/script_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = quarle::web::parse_script_message(quarle::fuzz::text(data, size),
                                                         "https://cloud.quarle.app/app");
  if (!message) return 0;
  for (const auto& [name, value] : message->call.headers) {
    quarle::fuzz::check(quarle::web::is_header_text(value), "a passed-on header value is text");
  }
  return 0;
}
