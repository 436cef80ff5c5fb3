#pragma once

#include <string>
#include <string_view>

#include "shell/application.hpp"
#include "util/url.hpp"

namespace quarle::app {

enum class NavigationDecision {
  Allow,            // the web view loads it
  OpenWithDesktop,  // refused here and handed to the desktop's default handler
  Refuse,           // refused, nothing opened
};

// Keeps the window on the program's own pages and the cloud service host. Only the URL's
// scheme and host decide.
NavigationDecision decide_navigation(const util::Url& url, std::string_view cloud_host);

// The main window's policy: decides at once, and hands web and mail links that leave to the
// desktop, whose launch runs off the main thread (an error opening them is dropped).
class NavigationPolicy {
 public:
  NavigationPolicy(shell::AppHandle app, std::string cloud_host)
      : app_(std::move(app)), cloud_host_(std::move(cloud_host)) {}
  bool allow_navigation(const util::Url& url) const;

 private:
  shell::AppHandle app_;
  std::string cloud_host_;
};

}  // namespace quarle::app
