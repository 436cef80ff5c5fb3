#pragma once

// A stand-in for the desktop's notification service: owns org.freedesktop.Notifications on the
// test's session bus, records what it is asked, and emits the service's signals on request.

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace quarle::harness {

struct NotifyCall {
  std::uint32_t id = 0;  // the id this server gave it
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  nlohmann::json hints;  // string hints by name; other types as their GVariant text
  std::int32_t expire_timeout = 0;
};

class NotificationServer {
 public:
  // Serves on the session bus of the environment. A silent server records Notify calls but
  // never answers them.
  static util::Result<std::unique_ptr<NotificationServer>> start(bool silent = false);
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::vector<NotifyCall> calls() const;
  // Ids named by CloseNotification calls, in order.
  std::vector<std::uint32_t> closed() const;

  util::Result<void> emit_action_invoked(std::uint32_t id, const std::string& key);
  util::Result<void> emit_activation_token(std::uint32_t id, const std::string& token);
  util::Result<void> emit_notification_closed(std::uint32_t id, std::uint32_t reason);

  struct State;

 private:
  explicit NotificationServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarle::harness
