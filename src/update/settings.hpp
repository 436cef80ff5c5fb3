#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace quarle::update {

// The updater's options, read from its entry in the configuration record.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest URLs (serialised), tried in order
  std::string pubkey;                  // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

inline constexpr char kInsecureEndpointMessage[] =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the settings; every endpoint must be an https URL unless insecure transport is allowed.
util::Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& config);

}  // namespace quarle::update
