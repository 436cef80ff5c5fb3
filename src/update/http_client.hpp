#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "update/cancel.hpp"
#include "util/error.hpp"

namespace quarle::update {

// TLS checks that the settings may switch off (both stay on unless set).
struct TlsOptions {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct HttpGetRequest {
  std::string url;
  std::string user_agent;
  std::string accept;
  TlsOptions tls;
  CancelToken cancel;
};

// The final response's status line and declared length.
struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

struct HttpGetHandlers {
  // Once, before any body bytes; returning false ends the transfer there (the body is dropped).
  std::function<bool(const HttpResponseHead&)> on_head;
  // Every chunk of the body; returning false fails the transfer.
  std::function<bool(std::span<const std::uint8_t>)> on_chunk;
};

// A GET request with the response body streamed to the handlers. Fails with the client's
// message for transport errors and broken streams; any status is a success here.
util::Result<HttpResponseHead> http_get(const HttpGetRequest& request,
                                        const HttpGetHandlers& handlers);

// The value of a Content-Length header: decimal digits with an optional leading "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace quarle::update
