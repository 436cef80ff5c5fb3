/*
 * Defines the main window's fixed size, colours and start page, and creates it with its own web
 * data directory and a navigation policy bound to the configured cloud host.
 */
#include "app/main_window.hpp"

#include <cstdlib>

#include "app/navigation_policy.hpp"
#include "app/web_data_dir.hpp"
#include "web/app_origin.hpp"

namespace quarle::app {

config::WindowDefinition main_window_definition(const config::ProductConfig& config) {
  config::WindowDefinition d;
  d.label = kMainWindowLabel;
  d.url = web::kStartPageUrl;
  d.title = config.product_name;
  d.inner_size = {1280, 860};
  d.min_width = 900;
  d.min_height = 640;
  d.background = config::Rgba{15, 23, 20, 255};
  return d;
}

util::Result<void> create_main_window(shell::AppHandle& app) {
  const auto& config = app.config();
  // The web data lives in a folder named by the product identifier inside the user's local data
  // directory; if that folder cannot be created, window creation stops before any web view exists.
  const auto data_dir =
      local_data_directory(std::getenv("XDG_DATA_HOME"), home_directory()) / config.identifier;
  if (auto ok = create_private_directory(data_dir); !ok) return ok;

  shell::WebViewOptions options;
  options.data_directory = data_dir;
  options.navigation_policy = [policy = NavigationPolicy(app, config.cloud_host())](
                                  const util::Url& url) { return policy.allow_navigation(url); };
  auto window = app.create_window(main_window_definition(config), options);
  if (!window) return std::unexpected(window.error());
  return {};
}

}  // namespace quarle::app
