// A POST of the bridge scheme: the URL on the first line, "Name: value" header lines up to an
// empty line, then the body. Also the header number reader, which reads back what it prints.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "shell/uri_scheme.hpp"
#include "web/bridge_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::web;
  auto [uri, rest] = quarle::fuzz::split_once(quarle::fuzz::text(data, size), '\n');
  quarle::shell::HeaderList headers;
  while (!rest.empty()) {
    auto [line, next] = quarle::fuzz::split_once(rest, '\n');
    rest = next;
    if (line.empty()) break;
    auto [name, value] = quarle::fuzz::split_once(line, ':');
    if (value.starts_with(' ')) value.remove_prefix(1);
    headers.emplace_back(std::string(name), std::string(value));
  }
  (void)command_from_uri(uri);
  for (const auto& [name, value] : headers) {
    if (const auto number = parse_u32(value)) {
      quarle::fuzz::check(parse_u32(std::to_string(*number)) == number,
                          "a header number reads back as itself");
    }
    (void)is_header_text(value);
  }
  const auto call =
      parse_bridge_request(uri, headers, std::vector<std::uint8_t>(rest.begin(), rest.end()));
  if (call) {
    quarle::fuzz::check(call->headers.size() == headers.size(),
                        "every request header is passed on with the call");
  }
  return 0;
}
