#pragma once

// A WebDriver client for WebKit's driver: starts WebKitWebDriver, which starts the program with
// its web view under automation, and drives that view. Every HTTP call has a time-out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/process.hpp"
#include "util/error.hpp"

namespace quarle::harness {

struct WebDriverOptions {
  std::string executable = "WebKitWebDriver";
  // The driver's environment, which it passes on to the program. QUARLE_WEBVIEW_AUTOMATION=true
  // is added unless this sets it (or removes it).
  EnvChanges env;
  // The driver's output, which includes the program's; empty discards it.
  std::filesystem::path stdout_path;
  std::filesystem::path stderr_path;
  std::chrono::milliseconds start_timeout{std::chrono::seconds(15)};
};

struct Element {
  std::string id;
};

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class HttpClient;

class Session {
 public:
  ~Session();  // deletes the session if it is still open
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }
  const nlohmann::json& capabilities() const { return capabilities_; }
  // Time-out of each following HTTP call (default 30 s).
  void set_call_timeout(std::chrono::milliseconds timeout);

  util::Result<nlohmann::json> execute(std::string_view script,
                                       nlohmann::json args = nlohmann::json::array());
  // The script's last argument is the callback that delivers its result.
  util::Result<nlohmann::json> execute_async(std::string_view script,
                                             nlohmann::json args = nlohmann::json::array());
  util::Result<std::string> url();
  util::Result<std::string> title();
  util::Result<void> navigate(std::string_view url);
  util::Result<void> back();
  util::Result<Element> find(std::string_view css);
  util::Result<void> click(const Element& element);
  // Performs input actions (the "actions" list of the request, one entry per input source),
  // then releases every key and button that they left pressed.
  util::Result<void> perform_actions(const nlohmann::json& sources);
  // The JSON reference to `element` that actions take as a pointer move's origin.
  static nlohmann::json element_reference(const Element& element);
  util::Result<std::string> text(const Element& element);
  util::Result<Element> active_element();
  util::Result<std::vector<std::uint8_t>> screenshot();  // PNG
  util::Result<WindowRect> window_rect();
  util::Result<WindowRect> set_window_rect(std::optional<int> x, std::optional<int> y,
                                           std::optional<int> width, std::optional<int> height);
  // DELETE /session: the driver closes the program's web view.
  util::Result<void> close();

 private:
  friend class WebDriver;
  Session(std::unique_ptr<HttpClient> http, std::string id, nlohmann::json capabilities);
  util::Result<nlohmann::json> call(const char* method, const std::string& path,
                                    const nlohmann::json* body = nullptr);

  std::unique_ptr<HttpClient> http_;
  std::string id_;
  nlohmann::json capabilities_;
  bool open_ = true;
};

class WebDriver {
 public:
  static util::Result<std::unique_ptr<WebDriver>> start(WebDriverOptions options = {});
  ~WebDriver();  // ends the driver and everything it started
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  std::uint16_t port() const { return port_; }
  Process& process() { return process_; }

  // Starts `binary` with exactly `args` and opens a session on its web view. `capabilities`
  // join the request's alwaysMatch (a browserName, for example).
  util::Result<std::unique_ptr<Session>> new_session(
      const std::filesystem::path& binary, const std::vector<std::string>& args = {},
      std::chrono::milliseconds timeout = std::chrono::seconds(60),
      const nlohmann::json& capabilities = nlohmann::json::object());

 private:
  WebDriver(Process process, std::uint16_t port) : process_(std::move(process)), port_(port) {}
  Process process_;
  std::uint16_t port_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
util::Result<std::uint16_t> free_tcp_port();

}  // namespace quarle::harness
