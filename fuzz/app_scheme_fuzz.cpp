// The app scheme's request path and asset lookup against the program's own asset table: every
// request gets an answer, 200 with an asset or 500 with the error's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/product_config.hpp"
#include "fuzz_input.hpp"
#include "web/app_scheme.hpp"
#include "web/embedded_assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarle::web;
  static const AssetTable assets = embedded_asset_table();
  static const quarle::config::SecuritySettings security =
      quarle::config::build_product_config().security;
  const NonceSource nonce = [] { return std::uint64_t{0x0123456789abcdef}; };

  const auto uri = quarle::fuzz::text(data, size);
  const std::string path = request_to_path(uri);
  const auto asset = lookup_asset(path, assets, security, nonce);
  const auto direct = lookup_asset(uri, assets, security, nonce);
  (void)direct;
  const auto response = build_app_response(uri, assets, security, nonce);
  quarle::fuzz::check(response.has_value(), "a request with a random source is answered");
  quarle::fuzz::check(response->status == (asset ? 200 : 500),
                      "the answer's status follows the lookup of its path");
  return 0;
}
