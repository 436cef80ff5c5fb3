#include "config/product_config.hpp"

#include <algorithm>

#include "config/page_script_texts.hpp"
#include "config/product_values.hpp"
#include "config/updater_pubkey.hpp"
#include "config/window_icon_data.hpp"

namespace quarle::config {
namespace {

// Five directives joined by "; "; the last admits connections to the cloud service host.
std::string page_policy(std::string_view cloud_host) {
  return "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
         "connect-src https://" +
         std::string(cloud_host);
}

}  // namespace

bool CspModification::allows(std::string_view directive) const {
  // With all_allowed false, an empty forbidden list still allows every directive. Directives match
  // by exact text only.
  return all_allowed || std::find(forbidden.begin(), forbidden.end(), directive) == forbidden.end();
}

nlohmann::json ProductConfig::plugin_config_for(std::string_view plugin) const {
  const auto it = plugin_config.find(std::string(plugin));
  // Returns a copy of the stored entry; a default-constructed json is null.
  return it == plugin_config.end() ? nlohmann::json() : it->second;
}

std::string ProductConfig::cloud_host() const {
  if (!security.csp) return {};
  constexpr std::string_view kDirective = "connect-src https://";
  // Parsing stops at the first ';', space or '/', or runs to the end. A port stays with the host,
  // since ':' is not a stop. With no policy or no such directive, the result is an empty string.
  const auto at = security.csp->find(kDirective);
  if (at == std::string::npos) return {};
  const auto start = at + kDirective.size();
  const auto end = security.csp->find_first_of("; /", start);
  // When end is npos it is passed as the count, which substr takes as the rest of the string.
  return security.csp->substr(start, end == std::string::npos ? end : end - start);
}

ProductConfig build_product_config() {
  ProductConfig c;
  c.product_name = build::kProductName;
  c.version = build::kVersion;
  c.version_parts = util::SemVer{build::kVersionMajor, build::kVersionMinor, build::kVersionPatch,
                                 build::kVersionPre, build::kVersionBuild};
  c.identifier = build::kIdentifier;
  c.description = build::kDescription;
  c.package_name = build::kPackageName;
  c.authors = build::kAuthors;
  c.security.csp = page_policy(build::kCloudHost);
  c.inject_api_global = true;
  // The API global first: each plug-in object after it adds itself only where it exists.
  for (const std::string_view script :
       {page_js::api_global(), page_js::api_dialog(), page_js::api_fs(),
        page_js::api_notification(), page_js::api_opener(), page_js::api_updater(),
        page_js::api_window_state()}) {
    c.page_api_scripts.emplace_back(script);
  }
  c.desktop_app_id = false;
  c.window_icon = WindowIcon{kWindowIconWidth, kWindowIconHeight, window_icon_rgba()};
  c.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"};
  c.packaging.rpm_release = "1";
  // The updater's entry: a one-element endpoint array and this build's public key.
  c.plugin_config.emplace("updater",
                          nlohmann::json{
                              {"endpoints", nlohmann::json::array({build::kUpdateEndpoint})},
                              {"pubkey", build::updater_pubkey()},
                          });
  return c;
}

}  // namespace quarle::config
