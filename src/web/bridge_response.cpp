/*
 * Builds the HTTP answers of the bridge scheme. Each one starts from with_cors, which sets the
 * status and the cross-origin headers; the text answers add a plain-text body.
 */
#include "web/bridge_response.hpp"

#include <string>
#include <utility>
#include <variant>

#include "web/bridge_names.hpp"

namespace quarle::web {
namespace {

shell::SchemeResponse with_cors(int status) {
  shell::SchemeResponse response;
  response.status = status;
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kResponseHeader));
  return response;
}

shell::SchemeResponse text_response(int status, std::string_view text) {
  auto response = with_cors(status);
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace

shell::SchemeResponse outcome_response(shell::Outcome outcome) {
  auto response = with_cors(200);
  // Bytes are sent as an octet stream. Any other value is read with std::get as JsonText, which
  // throws if the variant holds something else.
  if (auto* bytes = std::get_if<shell::Bytes>(&outcome.value)) {
    response.headers.emplace_back("Content-Type", "application/octet-stream");
    response.body = std::move(*bytes);
  } else {
    const std::string& json = std::get<shell::JsonText>(outcome.value).text;
    response.headers.emplace_back("Content-Type", "application/json");
    response.body.assign(json.begin(), json.end());
  }
  // Success and failure both use status 200, so the page tells them apart by this header.
  response.headers.emplace_back(std::string(kResponseHeader), outcome.ok ? "ok" : "error");
  return response;
}

shell::SchemeResponse failure_response(std::string_view message) {
  return text_response(500, message);
}

// No body and no content type; the only addition is the header allowance.
shell::SchemeResponse options_response() {
  auto response = with_cors(200);
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  return response;
}

shell::SchemeResponse method_not_allowed_response() {
  return text_response(405, "only POST and OPTIONS are allowed");
}

}  // namespace quarle::web
