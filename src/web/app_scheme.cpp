/*
 * Serves the program's own files for the app scheme. The handler passes each request to a worker
 * task. The task maps the URL to a path and finds the asset with fallbacks. HTML pages get a
 * Content-Security-Policy and fresh nonces when one is configured, and the answer is 200 or 500.
 * Only a missing random source stops the process instead.
 */
#include "web/app_scheme.hpp"

#include <utility>

#include "shell/fatal.hpp"
#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"
#include "web/app_origin.hpp"
#include "web/content_type.hpp"
#include "web/page_policy.hpp"

namespace quarle::web {
namespace {

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace

std::string request_to_path(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.size() > kAppOrigin.size() && uri.starts_with(kAppOrigin)) {
    return std::string(uri.substr(kAppOrigin.size()));
  }
  return {};
}

util::Result<Asset> lookup_asset(std::string_view requested, const AssetTable& assets,
                                 const config::SecuritySettings& security,
                                 const NonceSource& nonce) {
  // One trailing slash is dropped, so "/docs/" tries the same keys as "/docs". Percent-decoding
  // may produce invalid UTF-8, which the lossy pass repairs.
  if (requested.ends_with('/')) requested.remove_suffix(1);
  std::string path = util::utf8_lossy(util::percent_decode(requested));
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  std::string key;
  std::optional<std::vector<std::uint8_t>> bytes;
  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and then the index
  // page. The error below therefore happens only when "/index.html" is also missing.
  for (std::string candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    bytes = assets.get(candidate);
    if (bytes) {
      key = std::move(candidate);
      break;
    }
  }
  if (!bytes) return util::fail("asset not found: " + path);

  Asset asset;
  // A page reached through a fallback is still HTML by its key, so it gets the policy too, and the
  // rewritten page replaces the bytes.
  if (key.ends_with(".html") && security.csp) {
    const std::string text(bytes->begin(), bytes->end());
    auto policy = build_page_policy(*security.csp, util::utf8_lossy(text), assets.hashes(key),
                                    security.csp_modification, nonce);
    if (!policy) return std::unexpected(policy.error());
    asset.bytes = to_bytes(policy->page);
    asset.policy = std::move(policy->header);
  } else {
    asset.bytes = std::move(*bytes);
  }
  // The type is judged from the final bytes and the requested path, not from the key that was
  // found.
  asset.content_type = content_type_for(asset.bytes, path);
  return asset;
}

util::Result<shell::SchemeResponse> build_app_response(std::string_view uri,
                                                       const AssetTable& assets,
                                                       const config::SecuritySettings& security,
                                                       const NonceSource& nonce) {
  shell::SchemeResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  auto asset = lookup_asset(request_to_path(uri), assets, security, nonce);
  // RandomSource errors are passed up. Every other error becomes a 500 whose body is the message,
  // and it keeps the Access-Control-Allow-Origin header set above.
  if (!asset && asset.error().kind == util::ErrorKind::RandomSource) {
    return std::unexpected(asset.error());
  }
  if (!asset) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = to_bytes(asset.error().message);
    return response;
  }
  response.status = 200;
  response.headers.emplace_back("Content-Type", asset->content_type);
  if (const auto& policy = asset->policy) {
    response.headers.emplace_back("Content-Security-Policy", *policy);
  }
  if (security.extra_headers) {
    for (const auto& [name, value] : *security.extra_headers) {
      response.headers.emplace_back(name, value);
    }
  }
  response.body = std::move(asset->bytes);
  return response;
}

void serve_app_request(shell::SchemeRequest request, shell::SchemeResponder responder,
                       std::shared_ptr<const AppSchemeData> data, const TaskSpawner& spawn) {
  // The task holds the shared data until it has answered.
  spawn([uri = std::move(request.uri), responder = std::move(responder),
         data = std::move(data)]() mutable {
    // The task owns the URL, the responder and its own copy of the shared pointer, so it does not
    // depend on anything of the caller's after serve_app_request returns.
    auto response = build_app_response(uri, data->assets, data->security, data->nonce);
    // Without a random source no page with nonces can be served safely.
    if (!response) shell::fatal(response.error().message);
    responder.respond(std::move(*response));
  });
}

shell::SchemeHandler make_app_scheme_handler(std::shared_ptr<const AppSchemeData> data,
                                             TaskSpawner spawn) {
  return [data = std::move(data), spawn = std::move(spawn)](shell::SchemeRequest request,
                                                            shell::SchemeResponder responder) {
    serve_app_request(std::move(request), std::move(responder), data, spawn);
  };
}

}  // namespace quarle::web
