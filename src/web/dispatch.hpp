#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_data.hpp"
#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/invocation.hpp"
#include "shell/page_link.hpp"
#include "shell/service.hpp"
#include "web/bridge_call.hpp"

namespace quarle::web {

// Where a call comes from, and what its command may reach.
struct CallSite {
  std::string window_label;
  std::string webview_label;
  shell::AppHandle app;
  std::shared_ptr<shell::PageLink> page;
  std::shared_ptr<shell::ChannelSink> channels;
  std::span<const std::unique_ptr<shell::Service>> services;
};

// Origins that count as the program's own (local); every other one is remote.
struct LocalOrigins {
  std::string scheme;                // the app scheme: with `host`, the app scheme's own URL
  std::string host;                  // "localhost"
  std::vector<std::string> schemes;  // schemes the program serves itself
};

// Runs bridge calls: checks the invoke key, classifies the origin, asks the permission check,
// finds the plug-in and its command, and hands the call over with a Reply.
class Dispatcher {
 public:
  Dispatcher(std::string invoke_key, std::shared_ptr<const config::PermissionData> permissions,
             LocalOrigins local);

  // Dispatches `call`; its one outcome reaches `deliver`, now or later, on any thread. A call
  // whose key differs from the run's is dropped: one line on standard error that shows neither
  // key, `deliver` never runs, and the result is false.
  bool dispatch(BridgeCall call, const CallSite& site, shell::Reply::Deliver deliver) const;

  // Local for the program's own pages, remote with the URL otherwise; nothing when `origin` is
  // not a URL.
  std::optional<config::CallOrigin> classify_origin(std::string_view origin) const;

 private:
  std::string key_;
  std::shared_ptr<const config::PermissionData> permissions_;
  LocalOrigins local_;
};

}  // namespace quarle::web
