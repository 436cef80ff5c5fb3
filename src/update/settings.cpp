/*
 * Reads the updater's settings from a JSON object: the five boolean options first, then the
 * endpoint list, then the required public key, returning the first fault found. The flags come
 * first because the endpoint check reads the insecure-transport flag.
 */
#include "update/settings.hpp"

#include <optional>
#include <string_view>

#include "update/json_text.hpp"
#include "util/url.hpp"

namespace quarle::update {
namespace {

// A boolean option under its camel-case key or its hyphenated one (not both).
util::Result<bool> flag(const nlohmann::json& config, std::string_view key,
                        std::string_view hyphenated) {
  const auto a = config.find(std::string(key));
  const auto b = config.find(std::string(hyphenated));
  // Giving both spellings is refused, with the error naming the camel-case one; giving neither
  // means false.
  if (a != config.end() && b != config.end()) {
    return util::fail("duplicate field `" + std::string(key) + "`");
  }
  const auto it = a != config.end() ? a : b;
  if (it == config.end()) return false;
  if (!it->is_boolean()) return util::fail(invalid_type(*it, "a boolean"));
  return it->get<bool>();
}

}  // namespace

util::Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& config) {
  // Keys other than those read here are ignored.
  if (!config.is_object()) return util::fail(invalid_type(config, "the updater's settings"));
  UpdaterSettings settings;

  struct Flag {
    bool* target;
    std::string_view key;
    std::string_view hyphenated;
  };
  // Each entry points at the field it fills, so one loop reads all five options in this order.
  for (const Flag& f : {
           Flag{&settings.dangerous_insecure_transport_protocol,
                "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
           Flag{&settings.dangerous_accept_invalid_certs, "dangerousAcceptInvalidCerts",
                "dangerous-accept-invalid-certs"},
           Flag{&settings.dangerous_accept_invalid_hostnames, "dangerousAcceptInvalidHostnames",
                "dangerous-accept-invalid-hostnames"},
           Flag{&settings.require_signed_version, "requireSignedVersion", "require-signed-version"},
           Flag{&settings.allow_downgrades, "allowDowngrades", "allow-downgrades"},
       }) {
    auto value = flag(config, f.key, f.hyphenated);
    if (!value) return std::unexpected(value.error());
    *f.target = *value;
  }

  // A missing or null endpoints list leaves the list empty, which make_updater refuses.
  if (const auto it = config.find("endpoints"); it != config.end() && !it->is_null()) {
    if (!it->is_array()) return util::fail(invalid_type(*it, "a list of URLs"));
    for (const auto& entry : *it) {
      if (!entry.is_string()) return util::fail(invalid_type(entry, "a URL"));
      auto url = util::Url::parse(entry.get<std::string>());
      if (!url) return std::unexpected(url.error());
      // A non-https endpoint passes only when dangerousInsecureTransportProtocol was true. Each
      // endpoint is stored as its serialised URL.
      if (url->scheme() != "https" && !settings.dangerous_insecure_transport_protocol) {
        return util::fail(kInsecureEndpointMessage);
      }
      settings.endpoints.push_back(url->href());
    }
  }

  const auto pubkey = config.find("pubkey");
  // The key is checked last, so a bad flag or endpoint is reported before a missing key.
  if (pubkey == config.end()) return util::fail("missing field `pubkey`");
  if (!pubkey->is_string()) return util::fail(invalid_type(*pubkey, "a string"));
  settings.pubkey = pubkey->get<std::string>();
  return settings;
}

}  // namespace quarle::update
