#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "shell/run_event.hpp"
#include "util/error.hpp"
#include "util/url.hpp"

namespace quarle::shell {

class AppHandle;
class Window;
struct Invocation;

// A named unit registered with the application. Its name is its key in the configuration
// record's plug-in table and the middle of its command names ("plugin:" + name + "|" +
// command). Every hook has a default that does nothing.
class Service {
 public:
  explicit Service(std::string name) : name_(std::move(name)) {}
  virtual ~Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& name() const { return name_; }

  // Once, when the application is built; `config` is the service's entry or null.
  virtual util::Result<void> setup(AppHandle& app, const nlohmann::json& config);
  // Once for every window, while it is being created (before it is shown).
  virtual void window_ready(Window& window);
  // Every run event, on the main thread.
  virtual void run_event(AppHandle& app, RunEvent event);
  // Before every navigation of a web view, on the main thread; false refuses it.
  virtual bool allow_navigation(Window& window, const util::Url& url);

  // A script run in the top frame of every page, wrapped in a function of its own, after the
  // bridge's scripts; empty for none. Asked once for each new web view.
  virtual std::string page_script() const;
  // Whether pages may call `command` (the name after "|") of this service. Any thread.
  virtual bool has_command(std::string_view command) const;
  // Runs a command that has_command admitted, on the main thread, once the call has passed the
  // permission check. It answers through invocation.reply, now or later (see invocation.hpp).
  virtual void invoke(Invocation invocation);

 private:
  std::string name_;
};

}  // namespace quarle::shell
