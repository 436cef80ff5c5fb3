#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/product_config.hpp"
#include "shell/uri_scheme.hpp"
#include "util/error.hpp"
#include "web/asset_table.hpp"
#include "web/page_policy.hpp"

namespace quarle::web {

// One of the program's own files, ready to send.
struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> policy;  // Content-Security-Policy of an HTML page
};

// What the app scheme serves from, shared read-only by every request.
struct AppSchemeData {
  AssetTable assets;
  config::SecuritySettings security;
  NonceSource nonce = util::random_u64;
};

// Runs a task on the worker pool.
using TaskSpawner = std::function<void(std::function<void()>)>;

// The path part of an app-scheme URL: query and fragment cut, empty for the bare origin or
// another host.
std::string request_to_path(std::string_view uri);

// The asset for a request path, after the fallbacks to ".html", "/index.html" and the index
// page; "asset not found: <path>" when none of them is in the table. An HTML page gets its policy
// and fresh nonces; without a random source for them, the error of kind RandomSource.
util::Result<Asset> lookup_asset(std::string_view requested, const AssetTable& assets,
                                 const config::SecuritySettings& security,
                                 const NonceSource& nonce = util::random_u64);

// The complete answer to one request: 200 with the asset, or 500 with the error's text. Fails
// only when the request cannot be answered at all (no random source for a page's nonces).
util::Result<shell::SchemeResponse> build_app_response(std::string_view uri,
                                                       const AssetTable& assets,
                                                       const config::SecuritySettings& security,
                                                       const NonceSource& nonce = util::random_u64);

// Answers an app-scheme request from a worker task; returns at once. Without a random source
// the process stops with the error's message, as a page served without fresh nonces is unsafe.
void serve_app_request(shell::SchemeRequest request, shell::SchemeResponder responder,
                       std::shared_ptr<const AppSchemeData> data, const TaskSpawner& spawn);

// The scheme handler to register for the app scheme.
shell::SchemeHandler make_app_scheme_handler(std::shared_ptr<const AppSchemeData> data,
                                             TaskSpawner spawn);

}  // namespace quarle::web
