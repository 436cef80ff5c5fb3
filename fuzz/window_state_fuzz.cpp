// The window-state file: a text that reads as a cache is written out again, and the written text
// reads back to the same cache and writes to the same text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "session/window_state_reader.hpp"
#include "session/window_state_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::session;
  const auto cache = parse_window_state(quarle::fuzz::text(data, size));
  if (!cache) return 0;
  const auto written = format_window_state(*cache);
  const auto again = parse_window_state(written);
  quarle::fuzz::check(again.has_value(), "written state reads back");
  quarle::fuzz::check(*again == *cache, "written state reads back to the same cache");
  quarle::fuzz::check(format_window_state(*again) == written, "writing is stable");
  return 0;
}
