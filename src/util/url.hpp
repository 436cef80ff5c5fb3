#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::util {

// The default port of a special scheme ("http" gives 80); nullopt for "file" and any other.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// A URL parsed by the WHATWG URL Standard's basic parser (UTF-8 only, no setters).
class Url {
 public:
  // Parses input, resolving it against base when it is relative.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised host; nullopt when the URL has no host, "" for an empty host.
  const std::optional<std::string>& host() const { return host_; }
  // The port, nullopt when absent or equal to the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  std::string pathname() const;
  // Query and fragment without their leading "?" and "#".
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  std::string href() const;
  // The ASCII serialisation of the URL's origin: "scheme://host[:port]" or "null".
  std::string origin() const;

  bool has_opaque_path() const { return opaque_path_.has_value(); }
  bool is_special() const { return default_port(scheme_).has_value() || scheme_ == "file"; }

 private:
  class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;           // segments, when the path is not opaque
  std::optional<std::string> opaque_path_;  // the whole path of "mailto:x", "data:..." and such
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace quarle::util
