/*
 * Builds the WebKit context for a window's web views, with data, caches and a text cookie file
 * kept under one directory, and reads the environment switch that allows automation.
 */
#include "shell/web_context.hpp"

#include <cstdlib>
#include <string_view>

namespace quarle::shell {

bool automation_allowed_by_environment() {
  const char* value = std::getenv("QUARLE_WEBVIEW_AUTOMATION");
  // Unset, empty or any other spelling, such as "TRUE" or "1", gives false.
  return value != nullptr && std::string_view(value) == "true";
}

util::GObjectPtr<WebKitWebContext> make_web_context(const WebContextOptions& options) {
  const std::string dir = options.data_directory.string();
  auto manager = util::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dir.c_str(), "base-cache-directory", dir.c_str(), nullptr));
  auto context = util::GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // Decided right after the context exists, before any web view is made for it.
  webkit_web_context_set_automation_allowed(context.get(), options.automation_allowed);

  // A data directory "app" gives the cookie file "app/cookies".
  const std::string cookies = (options.data_directory / "cookies").string();
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context.get()),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  return context;
}

}  // namespace quarle::shell
