#pragma once

#include <string_view>

namespace quarle::web {

// The custom scheme that serves the program's own pages, and the names derived from it.
inline constexpr std::string_view kAppScheme = "quarle";
inline constexpr std::string_view kAppOrigin = "quarle://localhost";
// Host of the http form of the program's own origin.
inline constexpr std::string_view kAppHostName = "quarle.localhost";
// The main window's first document.
inline constexpr char kStartPageUrl[] = "quarle://localhost/index.html";

}  // namespace quarle::web
