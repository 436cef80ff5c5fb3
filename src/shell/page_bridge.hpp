#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/window_definition.hpp"
#include "shell/service.hpp"
#include "shell/uri_scheme.hpp"

namespace quarle::shell {

class AppHandle;

// A string that a page posted to the web view's script-message handler.
struct ScriptMessage {
  std::string text;
  std::string page_url;  // the web view's current URL: the handler cannot tell which frame posted
  std::string webview_label;
};

// The page bridge as the shell drives it: a custom scheme whose requests it answers, a
// script-message handler whose messages it receives, the scripts it puts into every page and
// services of its own. Installed on the application before it is built; every call below comes
// on the main thread.
class PageBridge {
 public:
  virtual ~PageBridge() = default;

  // The scheme whose requests go to handle_request, registered secure and CORS-enabled.
  virtual std::string scheme() const = 0;
  // The name under which pages post script messages (window.webkit.messageHandlers.<name>).
  virtual std::string message_handler() const = 0;
  // The bridge's own services, registered after the shell's built-in ones.
  virtual std::vector<std::unique_ptr<Service>> services() = 0;
  // The start-up scripts of a new web view of `window`, in injection order. They run at the
  // start of every document of the top frame, before the page's own scripts, and in no other
  // frame.
  virtual std::vector<std::string> page_scripts(const AppHandle& app,
                                                const config::WindowDefinition& window) = 0;
  // A request of the scheme. `request.web_view_label` is empty when the web view that made it
  // is gone.
  virtual void handle_request(const AppHandle& app, SchemeRequest request,
                              SchemeResponder responder) = 0;
  virtual void handle_script_message(const AppHandle& app, ScriptMessage message) = 0;
};

}  // namespace quarle::shell
