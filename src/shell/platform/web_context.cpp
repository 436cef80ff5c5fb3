#include "shell/platform/web_context.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "shell/platform/scheme_glue.hpp"

namespace quarle::shell {

bool automation_allowed_by_environment() {
  const char* value = std::getenv("QUARLE_WEBVIEW_AUTOMATION");
  return value != nullptr && std::string_view(value) == "true";
}

WebContext::WebContext(WebContextOptions options) : options_(std::move(options)) {
  const std::string dir = options_.data_directory.string();
  auto manager = util::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dir.c_str(), "base-cache-directory", dir.c_str(), nullptr));
  context_ = util::GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // Pages run in WebKit's sandbox (bubblewrap and xdg-dbus-proxy), which must be turned on before
  // the first web process starts. They read nothing of ours from disk: the program's own pages
  // come over its scheme from this process.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  // Decided right after the context exists, before any web view is made for it.
  webkit_web_context_set_automation_allowed(context_.get(), options_.automation_allowed);
  if (options_.automation_allowed) {
    on_automation_started_ = util::SignalConnection::connect(
        context_.get(), "automation-started", G_CALLBACK(automation_started_cb), this);
  }

  const std::string cookies = (options_.data_directory / "cookies").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_web_context_get_cookie_manager(context_.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
}

WebContext::~WebContext() {
  if (automation_view_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(automation_view_), &automation_view_);
  }
}

void WebContext::register_scheme(const std::string& scheme, SchemeHandler handler) {
  shell::register_scheme(context_.get(), scheme, std::move(handler));
}

void WebContext::offer_to_automation(WebKitWebView* view) {
  if (!options_.automation_allowed || automation_view_ != nullptr) return;
  automation_view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), &automation_view_);
}

void WebContext::automation_started_cb(WebKitWebContext* /*context*/,
                                       WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<WebContext*>(data);
  const auto& o = self->options_;
  // Without this the driver reports the binary's name and no version.
  util::CPtr<WebKitApplicationInfo, webkit_application_info_unref> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), o.application_name.c_str());
  webkit_application_info_set_version(info.get(), o.version_major, o.version_minor,
                                      o.version_patch);
  webkit_automation_session_set_application_info(session, info.get());
  self->on_automation_create_ = util::SignalConnection::connect(
      session, "create-web-view", G_CALLBACK(automation_create_cb), self);
}

WebKitWebView* WebContext::automation_create_cb(WebKitAutomationSession* /*session*/,
                                                gpointer data) {
  // The existing view, without a reference for the caller.
  return static_cast<WebKitWebView*>(static_cast<WebContext*>(data)->automation_view_);
}

}  // namespace quarle::shell
