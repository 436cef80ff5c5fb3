/*
 * Sorts each navigation by scheme and host into allow, hand to the desktop or refuse, and applies
 * that decision for the main window.
 */
#include "app/navigation_policy.hpp"

#include "services/desktop_launcher.hpp"
#include "web/app_origin.hpp"

namespace quarle::app {

NavigationDecision decide_navigation(const util::Url& url, std::string_view cloud_host) {
  const std::string& scheme = url.scheme();
  if (scheme.empty()) return NavigationDecision::Refuse;
  const auto& host = url.host();
  // These schemes are allowed whatever their host, so they are checked before any host comparison.
  if (scheme == "data" || scheme == "blob" || scheme == web::kAppScheme || scheme == "about") {
    return NavigationDecision::Allow;
  }
  // Plain http is allowed only to the program's own host name, and https only to the cloud host,
  // compared exactly.
  if (scheme == "http" && host && *host == web::kAppHostName) return NavigationDecision::Allow;
  if (scheme == "https" && host && *host == cloud_host) return NavigationDecision::Allow;
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    return NavigationDecision::OpenWithDesktop;
  }
  return NavigationDecision::Refuse;
}

bool NavigationPolicy::allow_navigation(const util::Url& url) const {
  switch (decide_navigation(url, cloud_host_)) {
    case NavigationDecision::Allow:
      return true;
    case NavigationDecision::OpenWithDesktop:
      services::open_with_desktop_async(app_, url.href());
      return false;
    case NavigationDecision::Refuse:
      return false;
  }
  // Reached only for a value outside the enumeration, which is refused.
  return false;
}

}  // namespace quarle::app
