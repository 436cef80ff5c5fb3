#pragma once

// Internal to the shell: the application's one WebKit context, shared by all its web views.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/uri_scheme.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {

// True when the shell's automation variable is exactly "true".
bool automation_allowed_by_environment();

struct WebContextOptions {
  std::filesystem::path data_directory;  // data, caches and the text cookie file "cookies"
  bool automation_allowed = false;
  // What a remote driver is told it drives.
  std::string application_name;
  std::uint64_t version_major = 0;
  std::uint64_t version_minor = 0;
  std::uint64_t version_patch = 0;
};

// A context with a persistent data store in `data_directory`, which must exist, and the custom
// schemes registered once on it. Main thread only.
class WebContext {
 public:
  explicit WebContext(WebContextOptions options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  const WebContextOptions& options() const { return options_; }

  void register_scheme(const std::string& scheme, SchemeHandler handler);
  // The web view a driver's session controls: the first one made for this context.
  void offer_to_automation(WebKitWebView* view);

 private:
  static void automation_started_cb(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* automation_create_cb(WebKitAutomationSession* session, gpointer data);

  WebContextOptions options_;
  util::GObjectPtr<WebKitWebContext> context_;
  gpointer automation_view_ = nullptr;  // weak: cleared when the view goes
  util::SignalConnection on_automation_started_;
  util::SignalConnection on_automation_create_;
};

}  // namespace quarle::shell
