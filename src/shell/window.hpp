#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "config/window_definition.hpp"
#include "shell/page_link.hpp"
#include "shell/resource_table.hpp"
#include "util/url.hpp"

namespace quarle::shell {

class AppCore;
class WebContext;

// What the shell needs besides the window definition to build a window's web view.
struct WebViewOptions {
  // Persistent store of the application's web views: data, caches and the cookie file. Must
  // exist. The first window's choice holds for the application's whole run.
  std::filesystem::path data_directory;
  // Asked on the main thread before every navigation of every frame, after the services'
  // navigation hooks; false refuses it. None allows everything.
  std::function<bool(const util::Url&)> navigation_policy;
};

// A top-level window with its one web view, known to the application by its label. Lives on
// the main thread; destroyed when the user closes it.
class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;
  // Resources held for pages of this window's web view.
  ResourceTable& resources();
  // The window's web view as native code reaches it from any thread: script evaluation and the
  // channel data queue. It outlives the window; scripts sent after that are dropped.
  std::shared_ptr<PageLink> page_link() const;
  // Brings the window forward (de-iconified, shown, focused) for an activation by the desktop;
  // `activation_token` is the startup or activation token the desktop gave with it, if any.
  void present(const std::string& activation_token = {});
  // The toolkit's top-level window (a GtkWindow), for the shell's own platform code.
  void* toplevel() const;

 private:
  friend class AppCore;
  struct Impl;

 public:
  // Only the shell can name Impl, so only the shell makes windows.
  explicit Window(std::unique_ptr<Impl> impl);

 private:
  // Builds the window hidden; once its toplevel is destroyed, the application is told (posted
  // to the main loop) and forgets it.
  static std::unique_ptr<Window> build(AppCore& core, WebContext& context,
                                       const config::WindowDefinition& definition,
                                       const WebViewOptions& options);
  // Shows the window and loads its first document.
  void show_and_load();

  std::unique_ptr<Impl> impl_;
};

}  // namespace quarle::shell
