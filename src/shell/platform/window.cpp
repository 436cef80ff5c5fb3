/*
 * Builds each application window as a GTK toplevel whose only child is a WebKit web view with its
 * own settings and user content manager, and keeps the state its signal callbacks share in
 * Window::Impl. Window::build fills the content manager with the bridge's page scripts and message
 * handler, creates the view, connects navigation policy and, under automation, the view's close
 * request, then dresses the toplevel and wraps the Impl in a Window. show_and_load must follow: it
 * shows the window and loads the URL, or shows a notice when the sandbox check reports a problem.
 * Scripts reach the page through a shared WebViewLink that posts to the main thread; the destroyed
 * flag and detach() keep late calls away from a view that is gone.
 */
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "shell/main_thread.hpp"
#include "shell/platform/app_core.hpp"
#include "shell/platform/sandbox_check.hpp"
#include "shell/platform/scheme_glue.hpp"
#include "shell/platform/web_context.hpp"
#include "shell/platform/web_process_watch.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {
namespace {

// Shown in place of the page with no reload button, since a new load would meet the same missing
// sandbox.
constexpr const char* kNoSandboxText =
    "Pages cannot be shown: the sandbox that keeps web content apart from your files cannot "
    "start on this system. It needs the bubblewrap and xdg-dbus-proxy programs and unprivileged "
    "user namespaces.";

// Maps each 0–255 channel onto GDK's 0.0–1.0 range: red 255 gives 1.0 and alpha 128 gives about
// 0.502.
GdkRGBA to_gdk(const config::Rgba& c) {
  return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

// Paints the toplevel itself in the background colour, so nothing else shows before the web
// view's first frame.
void paint_window_background(GtkWidget* window, const config::Rgba& c) {
  // The longest rule for channels in 0–255, rgba(255,255,255,1.000), makes 53 characters, well
  // inside 96; snprintf truncates rather than writes past the buffer.
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.red,
                c.green, c.blue, c.alpha / 255.0);
  // The style context keeps its own reference to the provider, so releasing this one at the end of
  // the function leaves the rule in force.
  auto provider = util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  // Length -1 reads the text up to its NUL; with no error argument, a rule that fails to parse is
  // simply not applied.
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Min and max hints are set independently: a definition with only max_width 800 gets 800 by 32767,
// G_MAXINT16 standing for no limit on the other side.
void apply_size_limits(GtkWindow* window, const config::WindowDefinition& d) {
  GdkGeometry geometry{};
  int hints = 0;
  // A missing partner bound becomes 0, so min_height 300 alone gives a minimum of 0 by 300.
  if (d.min_width || d.min_height) {
    geometry.min_width = d.min_width.value_or(0);
    geometry.min_height = d.min_height.value_or(0);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    geometry.max_width = d.max_width.value_or(G_MAXINT16);
    geometry.max_height = d.max_height.value_or(G_MAXINT16);
    hints |= GDK_HINT_MAX_SIZE;
  }
  // With no bound at all the geometry is left to GTK's defaults.
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
}

void apply_icon(GtkWindow* window, const config::WindowIcon& icon) {
  // The pixel data must be exactly width × height × 4 bytes (RGBA, 8 bits each), computed in
  // size_t: a 32 by 32 icon needs 4096 bytes; anything else leaves the default icon.
  if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // The pixels are static data of the program: no copy is needed.
  auto bytes = util::GBytesPtr(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  // Rows are packed with no padding, so the rowstride is width × 4; TRUE declares an alpha
  // channel.
  auto pixbuf = util::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                int(icon.height), int(icon.width * 4)));
  gtk_window_set_icon(window, pixbuf.get());
}

// The property list is name, value pairs ending in nullptr, the GObject varargs terminator.
util::GObjectPtr<WebKitSettings> make_settings() {
  return util::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-webgl", TRUE, "enable-webaudio", TRUE, "enable-page-cache",
      TRUE, "enable-back-forward-navigation-gestures", FALSE, "javascript-can-access-clipboard",
      FALSE, nullptr));
}

// The page link of one web view. Its view pointer is read and cleared on the main thread only.
class WebViewLink final : public PageLink, public std::enable_shared_from_this<WebViewLink> {
 public:
  // Holds the view without a reference; Impl owns it and calls detach() before the view can go.
  explicit WebViewLink(WebKitWebView* view) : view_(view) {}

  // The task holds the link through shared_from_this, so it outlives any caller; view_ is checked
  // when the task runs, so a detach between posting and running drops the script. The null result
  // arguments make this fire-and-forget: neither value nor error comes back.
  void evaluate_script(std::string script) override {
    post_to_main([self = shared_from_this(), script = std::move(script)] {
      if (self->view_ == nullptr) return;
      webkit_web_view_evaluate_javascript(self->view_, script.data(), gssize(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }
  ChannelDataQueue& channel_queue() override { return queue_; }
  // The web view is going: later scripts are dropped.
  void detach() { view_ = nullptr; }

 private:
  // Null after detach(); every use checks it on the main thread.
  WebKitWebView* view_;
  ChannelDataQueue queue_;
};

// Adds start-up scripts to a web view's content, in order: each runs in the top frame only, at
// the start of every document.
void add_page_scripts(WebKitUserContentManager* manager, const std::vector<std::string>& scripts) {
  // Scripts are added in the order given, which is the order WebKit injects them at document
  // start.
  for (const auto& source : scripts) {
    // The wrapper unrefs the script at the end of each iteration, after the manager has been
    // handed it.
    util::CPtr<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
}

// The posted value's text: a string as it is, anything else as nothing.
std::string message_text(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A null result, a number, an object or any non-string value becomes an empty string.
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  // Converting through GBytes keeps the exact byte length, so a string containing NUL characters
  // is passed on whole.
  util::GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data != nullptr ? std::string(data, size) : std::string();
}

}  // namespace

// State shared by the Window and every GTK/WebKit callback, which receive this Impl's address as
// user data.
struct Window::Impl {
  AppCore& core;
  std::string label;
  std::string url;
  bool visible = true;
  // Set once GTK destroys the toplevel; after that callbacks drop work and the destructor does not
  // destroy it again.
  bool destroyed = false;
  ResourceTable resources;
  std::function<bool(const util::Url&)> navigation_policy;
  // Set by Window's constructor; allows() dereferences it, which is reached only through
  // navigation, and loading starts only in show_and_load.
  Window* owner = nullptr;
  util::GObjectPtr<GtkWindow> window;
  util::GObjectPtr<WebKitUserContentManager> content;
  util::GObjectPtr<WebKitWebView> view;
  std::shared_ptr<WebViewLink> link;
  util::SignalConnection on_script_message;
  util::SignalConnection on_destroy;
  util::SignalConnection on_view_close;
  util::SignalConnection on_decide_policy;

  Impl(AppCore& c, std::string l) : core(c), label(std::move(l)) {}
  // The link is detached first so scripts still queued for the main thread are dropped. The
  // destroy connection is reset before the toplevel is destroyed, so destroying it here does not
  // go through destroyed_cb and post a removal for this window.
  ~Impl() {
    if (link) link->detach();
    on_destroy.reset();
    if (!destroyed && window) gtk_widget_destroy(GTK_WIDGET(window.get()));
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs when GTK destroys the toplevel (for example after the user closes it). The label is
  // copied into the task because this Impl may be freed before it runs, and the weak pointer turns
  // the task into nothing if AppCore has already gone.
  static void destroyed_cb(GtkWidget* /*widget*/, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->destroyed = true;
    if (self->link) self->link->detach();
    // The Window object is removed later, outside this signal emission.
    std::weak_ptr<AppCore> core = self->core.weak_from_this();
    post_to_main([core, label = self->label] {
      if (auto c = core.lock()) c->window_destroyed(label);
    });
  }

  // Every navigation of every frame, and every request for a new window, passes the services'
  // hooks and the window's policy before anything loads.
  static gboolean decide_policy_cb(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    // Response decisions and others keep WebKit's default handling; returning FALSE says they were
    // not handled here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* self = static_cast<Impl*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A request with no URI is checked as the empty string, so it goes through the same parse as
    // any other.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool allowed = false;
    // Exceptions must not cross the C signal boundary; any failure while deciding counts as a
    // refusal.
    try {
      allowed = self->allows(uri != nullptr ? uri : "");
    } catch (...) {
      allowed = false;
    }
    if (allowed) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit the decision was made here, use or ignore.
    return TRUE;
  }

  // Checks in order and stops at the first refusal: the URI must parse, the services must allow
  // it, then the window's own policy; with no policy set, whatever the services allow loads.
  bool allows(std::string_view uri) {
    const auto url = util::Url::parse(uri);
    if (!url) return false;
    if (!core.services_allow_navigation(*owner, *url)) return false;
    return !navigation_policy || navigation_policy(*url);
  }

  // A page posted to the bridge's handler: hand the text on with the page's current URL.
  static void script_message_cb(WebKitUserContentManager* /*manager*/,
                                WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    try {
      // Messages arriving with no bridge or after the toplevel was destroyed are dropped.
      if (!self->core.bridge || self->destroyed) return;
      // Null before the first load commits, then sent as an empty URL.
      const char* uri = webkit_web_view_get_uri(self->view.get());
      self->core.bridge->handle_script_message(
          self->core.handle(),
          ScriptMessage{message_text(result), uri != nullptr ? uri : "", self->label});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "script message failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "script message failed\n");
    }
  }

  // A remote driver closes the browsing context through the web view.
  static void view_close_cb(WebKitWebView* /*view*/, gpointer data) {
    // gtk_window_close acts like the user's close button, so delete-event handlers such as
    // WindowGeometry's still see the close.
    gtk_window_close(static_cast<Impl*>(data)->window.get());
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  // The back-pointer lets Impl's callbacks pass the Window to AppCore's services.
  impl_->owner = this;
}
Window::~Window() = default;

const std::string& Window::label() const {
  return impl_->label;
}
std::shared_ptr<PageLink> Window::page_link() const {
  // Shared with callers, who may keep it after the window is gone; its scripts are then dropped.
  return impl_->link;
}
void* Window::toplevel() const {
  return impl_->window.get();
}
ResourceTable& Window::resources() {
  return impl_->resources;
}

void Window::present(const std::string& activation_token) {
  assert_main_thread("Window::present");
  // A destroyed or never-built window is left alone.
  if (impl_->destroyed || !impl_->window) return;
  GtkWindow* window = impl_->window.get();
  // The token carries the user's click to the window manager (its time, or the compositor's
  // activation), so that focus is not refused as stolen.
  if (!activation_token.empty()) gtk_window_set_startup_id(window, activation_token.c_str());
  // Deiconify first so a minimised window comes back before presenting raises and focuses it.
  gtk_window_deiconify(window);
  gtk_window_present(window);
}

std::unique_ptr<Window> Window::build(AppCore& core, WebContext& context,
                                      const config::WindowDefinition& d,
                                      const WebViewOptions& options) {
  auto impl = std::make_unique<Impl>(core, d.label);
  impl->url = d.url;
  impl->visible = d.visible;
  impl->navigation_policy = options.navigation_policy;
  // Read from the context's options and fixed for this view's life, as the view property below is
  // set only at creation.
  const bool automation = context.options().automation_allowed;

  auto settings = make_settings();
  // Each web view has its own content: the bridge's scripts and its message handler.
  impl->content =
      util::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Without a bridge, pages get no injected scripts and no handler to post to.
  if (core.bridge) {
    add_page_scripts(impl->content.get(), core.bridge->page_scripts(core.handle(), d));
    const std::string handler = core.bridge->message_handler();
    webkit_user_content_manager_register_script_message_handler(impl->content.get(),
                                                                handler.c_str());
    // The detailed signal name delivers only messages for this handler, not for any other
    // registered on the manager.
    impl->on_script_message = util::SignalConnection::connect(
        impl->content.get(), ("script-message-received::" + handler).c_str(),
        G_CALLBACK(Impl::script_message_cb), impl.get());
  }
  // Whether a driver may control the view is decided when it is made.
  impl->view = util::GObjectPtr<WebKitWebView>::sink(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                   settings.get(), "user-content-manager", impl->content.get(),
                                   "is-controlled-by-automation", gboolean(automation), nullptr)));
  impl->link = std::make_shared<WebViewLink>(impl->view.get());
  set_web_view_label(impl->view.get(), d.label);
  impl->on_decide_policy = util::SignalConnection::connect(
      impl->view.get(), "decide-policy", G_CALLBACK(Impl::decide_policy_cb), impl.get());
  // Only automation-enabled views are offered to a driver and honour its close request.
  if (automation) {
    context.offer_to_automation(impl->view.get());
    impl->on_view_close = util::SignalConnection::connect(
        impl->view.get(), "close", G_CALLBACK(Impl::view_close_cb), impl.get());
  }

  // GTK itself owns new toplevels; taking an extra reference keeps the object valid after
  // destruction until Impl releases it.
  impl->window = util::GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = impl->window.get();
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_default_size(window, d.inner_size.width, d.inner_size.height);
  apply_size_limits(window, d);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_decorated(window, d.decorated);
  if (core.config) apply_icon(window, core.config->window_icon);
  // Window and view get the same colour so no other colour shows before the page's first frame.
  if (d.background) {
    paint_window_background(GTK_WIDGET(window), *d.background);
    const GdkRGBA rgba = to_gdk(*d.background);
    webkit_web_view_set_background_color(impl->view.get(), &rgba);
  }
  // Requested before the window is shown, so it appears already maximised or fullscreen.
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
  // Adds the view as the toplevel's only child, which watch_web_process and show_page_notice rely
  // on.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl->view.get()));
  watch_web_process(window, impl->view.get());
  // Connected last, after every other part is in place, so destroyed_cb always finds a complete
  // Impl.
  impl->on_destroy = util::SignalConnection::connect(window, "destroy",
                                                     G_CALLBACK(Impl::destroyed_cb), impl.get());
  return std::make_unique<Window>(std::move(impl));
}

void Window::show_and_load() {
  if (impl_->visible) {
    gtk_widget_show_all(GTK_WIDGET(impl_->window.get()));
  } else {
    // A hidden window still gets its view marked visible, so a later show of the toplevel displays
    // the page rather than an empty window.
    gtk_widget_show(GTK_WIDGET(impl_->view.get()));
  }
  // Without its sandbox WebKit would abort the program at the first load.
  if (const auto& problem = sandbox_problem()) {
    std::cerr << "quarle-cloud: pages cannot be shown: the web content sandbox cannot start ("
              << *problem << "); it needs bubblewrap, xdg-dbus-proxy and unprivileged user "
              << "namespaces\n";
    show_page_notice(impl_->window.get(), impl_->view.get(), kNoSandboxText, false);
    return;
  }
  webkit_web_view_load_uri(impl_->view.get(), impl_->url.c_str());
}

}  // namespace quarle::shell
