// A test build of the program's page side, never part of the program: the shell and the real
// bridge with the program's permission data, page scripts and API global, in a window "main"
// that opens the URL given. The services of the page scripts are stand-ins without commands.
// It reports on standard output every call that reaches the bridge, with its body:
//
//   call <command> <body>     (a bridge scheme request: its JSON text, or "bytes N")
//   call <command> <payload>  (a script message: its payload as JSON)
//
//   page_probe URL
//   page_probe URL --fs-grant PATH
//
// With --fs-grant, the dialog and fs services are the program's own, and the file-system scope
// starts with PATH in it as if a save dialog had returned it (for the write_file benchmark).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "config/page_script_texts.hpp"
#include "config/permission_data.hpp"
#include "config/product_config.hpp"
#include "services/dialog_service.hpp"
#include "services/fs_service.hpp"
#include "shell/application.hpp"
#include "shell/scripted_service.hpp"
#include "web/bridge.hpp"
#include "web/bridge_request.hpp"
#include "web/script_message.hpp"

namespace {

namespace shell = quarle::shell;
namespace web = quarle::web;
namespace config = quarle::config;

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool is_json(const shell::HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "content-type" && value.starts_with("application/json")) return true;
  }
  return false;
}

// The real bridge, watched.
class ObservedBridge final : public shell::PageBridge {
 public:
  explicit ObservedBridge(std::shared_ptr<shell::PageBridge> inner) : inner_(std::move(inner)) {}

  std::string scheme() const override { return inner_->scheme(); }
  std::string message_handler() const override { return inner_->message_handler(); }
  std::vector<std::unique_ptr<shell::Service>> services() override { return inner_->services(); }
  std::vector<std::string> page_scripts(const shell::AppHandle& app,
                                        const config::WindowDefinition& window) override {
    return inner_->page_scripts(app, window);
  }
  void handle_request(const shell::AppHandle& app, shell::SchemeRequest request,
                      shell::SchemeResponder responder) override {
    if (request.method == "POST") {
      const std::string body = is_json(request.headers)
                                   ? std::string(request.body.begin(), request.body.end())
                                   : "bytes " + std::to_string(request.body.size());
      say("call " + web::command_from_uri(request.uri) + " " + body);
    }
    inner_->handle_request(app, std::move(request), std::move(responder));
  }
  void handle_script_message(const shell::AppHandle& app, shell::ScriptMessage message) override {
    const auto parsed = web::parse_script_message(message.text, message.page_url);
    if (parsed) {
      const auto* json = std::get_if<nlohmann::json>(&parsed->call.body);
      say("call " + parsed->call.command + " " + (json != nullptr ? json->dump() : "bytes"));
    }
    inner_->handle_script_message(app, std::move(message));
  }

 private:
  std::shared_ptr<shell::PageBridge> inner_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool grant = argc == 4 && std::string(argv[2]) == "--fs-grant";
  if (argc != 2 && !grant) {
    say("usage: page_probe URL [--fs-grant PATH]");
    return 2;
  }
  const std::string url = argv[1];
  auto product = config::build_product_config();
  auto permissions = config::build_permission_data(product.cloud_host());
  if (!permissions) {
    say("permissions: " + permissions.error().message);
    return 3;
  }
  auto app = shell::Application::create();
  for (const char* name : {"single-instance", "window-state"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
  if (grant) {
    auto scope = std::make_shared<quarle::services::FsScope>();
    scope->allow_file(argv[3]);
    app.register_service(std::make_unique<quarle::services::DialogService>(scope));
    app.register_service(std::make_unique<quarle::services::FsService>(scope));
  } else {
    app.register_service(
        std::make_unique<shell::ScriptedService>("dialog", config::page_js::dialog_page()));
    app.register_service(std::make_unique<shell::Service>("fs"));
  }
  app.register_service(std::make_unique<shell::ScriptedService>(
      "notification", config::page_js::notification_page()));
  app.register_service(
      std::make_unique<shell::ScriptedService>("opener", config::page_js::opener_page()));
  app.register_service(std::make_unique<shell::Service>("updater"));
  auto bridge = std::make_shared<web::Bridge>(
      app.handle().invoke_key(), web::BridgeSettings{*permissions, product.page_api_scripts, {}});
  app.set_bridge(std::make_shared<ObservedBridge>(bridge));
  app.set_setup([url](shell::AppHandle& handle) -> quarle::util::Result<void> {
    config::WindowDefinition window;
    window.label = "main";
    window.title = "Page probe";
    window.url = url;
    window.inner_size = {800, 600};
    const auto data = std::filesystem::path(std::getenv("HOME")) / "probe-data";
    std::filesystem::create_directories(data);
    if (auto made = handle.create_window(window, {data, {}}); !made) {
      return std::unexpected(made.error());
    }
    return {};
  });
  if (auto built = app.build(std::move(product)); !built) {
    say("build failed: " + built.error().message);
    return 3;
  }
  app.run();
}
