#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/notification_bus.hpp"
#include "services/notification_registry.hpp"
#include "shell/command_service.hpp"

namespace quarle::services {

// The "notification" service: desktop notifications with action buttons, reported back to the
// pages that listen for "actionPerformed". A click on a notification itself also brings the
// main window forward. Commands without a handler here are answered "not found" by the bridge.
class NotificationService final : public shell::CommandService {
 public:
  NotificationService();

  util::Result<void> setup(shell::AppHandle& app, const nlohmann::json& config) override;
  std::string page_script() const override;

 private:
  struct Shared;

  void notify(const shell::Invocation& call);
  void register_action_types(const shell::Invocation& call);
  void remove_active(const shell::Invocation& call);
  void register_listener(const shell::Invocation& call);
  void remove_listener(const shell::Invocation& call);

  std::shared_ptr<Shared> shared_;
};

}  // namespace quarle::services
