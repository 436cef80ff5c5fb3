#pragma once

// The desktop's notification service (org.freedesktop.Notifications) on the session bus, used
// from the main thread without ever waiting on it: the connection is opened on first use, every
// call is asynchronous, and answers and signals arrive in the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "services/notification_request.hpp"

namespace quarle::services {

class NotificationBus {
 public:
  // What the desktop reports; `sender` is the unique bus name of the connection that sent it.
  struct Signals {
    std::function<void(const std::string& sender, std::uint32_t id, const std::string& key)>
        action_invoked;
    std::function<void(const std::string& sender, std::uint32_t id, const std::string& token)>
        activation_token;
    std::function<void(const std::string& sender, std::uint32_t id)> closed;
  };
  // The answer to a Notify call: the desktop's id and the unique name that answered, or
  // nothing when there was no answer (no bus, no server, an error or a time-out).
  using Shown = std::function<void(std::optional<std::pair<std::uint32_t, std::string>>)>;

  explicit NotificationBus(Signals signals);
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // Main thread.
  void notify(const DesktopNotification& notification, Shown shown);
  void close(std::uint32_t id);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quarle::services
