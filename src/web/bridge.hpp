#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/permission_data.hpp"
#include "shell/page_bridge.hpp"
#include "web/dispatch.hpp"

namespace quarle::web {

struct BridgeSettings {
  std::shared_ptr<const config::PermissionData> permissions;
  // The API global and the plug-ins' API objects, injected after the plug-ins' page scripts.
  std::vector<std::string> page_api_scripts;
  // Schemes the program serves itself, besides the app scheme and the bridge scheme: their
  // pages count as local.
  std::vector<std::string> local_schemes;
};

// The page bridge: answers the bridge scheme ("ipc") and the script messages of every web view,
// puts the bridge's page scripts into every page, and adds the channel service.
class Bridge final : public shell::PageBridge {
 public:
  Bridge(std::string invoke_key, BridgeSettings settings);

  std::string scheme() const override;
  std::string message_handler() const override;
  std::vector<std::unique_ptr<shell::Service>> services() override;
  std::vector<std::string> page_scripts(const shell::AppHandle& app,
                                        const config::WindowDefinition& window) override;
  void handle_request(const shell::AppHandle& app, shell::SchemeRequest request,
                      shell::SchemeResponder responder) override;
  void handle_script_message(const shell::AppHandle& app, shell::ScriptMessage message) override;

 private:
  std::string key_;
  BridgeSettings settings_;
  Dispatcher dispatcher_;
};

// Makes the page bridge of this application (with its invoke key) and installs it.
void install_bridge(shell::Application& app, BridgeSettings settings);

}  // namespace quarle::web
