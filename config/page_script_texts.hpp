#pragma once

#include <string_view>

// The page scripts of the plug-ins and of the API global, the files under src/web/js/plugins,
// src/web/js/api and src/web/js/api_objects, compiled into the program at build time.
namespace quarle::config::page_js {

// Each service's page script (its page_script()), run wrapped in a function of its own.
std::string_view dialog_page();
std::string_view notification_page();
std::string_view opener_page();
std::string_view path_page();
std::string_view event_page();
std::string_view window_page();

// The API global, joined from its parts, and the plug-ins' objects on it.
std::string_view api_global();
std::string_view api_dialog();
std::string_view api_fs();
std::string_view api_notification();
std::string_view api_opener();
std::string_view api_updater();
std::string_view api_window_state();

}  // namespace quarle::config::page_js
