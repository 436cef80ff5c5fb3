#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/window_definition.hpp"
#include "util/semver.hpp"

namespace quarle::config {

// Which directives of the page policy the app scheme may extend with nonces and hashes.
struct CspModification {
  bool all_allowed = true;             // every directive may be modified
  std::vector<std::string> forbidden;  // used only when all_allowed is false
  bool allows(std::string_view directive) const;
};

// Local-file access for pages: a flag and the path scope it opens.
struct AssetAccess {
  bool enabled = false;
  std::vector<std::string> scope;
};

struct SecuritySettings {
  std::optional<std::string> csp;
  bool freeze_prototype = false;
  CspModification csp_modification;
  AssetAccess asset_access;
  std::optional<std::string> isolation;  // no isolation frame: pages talk to the bridge directly
  std::optional<std::map<std::string, std::string>> extra_headers;
};

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

struct PackagingSettings {
  std::vector<std::string> icons;
  std::string rpm_release;
};

// Everything the program knows about itself, fixed at build time.
struct ProductConfig {
  std::string product_name;
  std::string version;
  util::SemVer version_parts;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string authors;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  bool inject_api_global = false;
  std::vector<std::string> page_api_scripts;
  bool desktop_app_id = false;
  WindowIcon window_icon;
  PackagingSettings packaging;
  std::map<std::string, nlohmann::json> plugin_config;

  // The configuration entry of a plug-in, or null when it has none.
  nlohmann::json plugin_config_for(std::string_view plugin) const;

  // The cloud service host: the host of the origin that the policy's connect-src admits.
  std::string cloud_host() const;
};

// Builds the record from the values compiled into the program.
ProductConfig build_product_config();

}  // namespace quarle::config
