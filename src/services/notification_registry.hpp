#pragma once

// What the notification service remembers for the whole run: registered action types, the
// notifications it showed (and those still on their way to the desktop), and the pages'
// listeners. Thread-safe; window- and bus-free.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/notification_request.hpp"
#include "shell/channel.hpp"

namespace quarle::services {

class NotificationRegistry {
 public:
  // Later registrations replace earlier ones with the same id.
  void register_action_types(const std::vector<NotificationActionType>& types);
  std::optional<NotificationActionType> action_type(std::string_view id) const;

  void add_listener(const std::string& event, shell::Channel channel);
  // Drops the listener; its channel ends once nothing else holds it.
  void remove_listener(std::string_view event, std::uint32_t channel_id);
  std::vector<shell::Channel> listeners(std::string_view event) const;
  bool has_listener(std::string_view event) const;

  // A Notify call has been sent for `request`; returns the ticket that its answer redeems.
  std::uint64_t sent(NotificationRequest request);
  // The desktop answered with its id; `sender` is the bus name that answered. False when the
  // notification was closed by a page while it was on its way: it must be closed now.
  bool shown(std::uint64_t ticket, std::uint32_t desktop_id, std::string sender);
  // The Notify call failed or found no server.
  void failed(std::uint64_t ticket);

  // Forgets the shown notifications whose request id is listed, or all of them for none, and
  // returns their desktop ids; those still on their way are closed once they arrive.
  std::vector<std::uint32_t> take_for_closing(const std::optional<std::vector<std::int32_t>>& ids);

  // The desktop signals, accepted only for notifications this program showed and only from the
  // bus name that showed them.
  void activation_token(std::string_view sender, std::uint32_t desktop_id, std::string token);
  struct Action {
    nlohmann::json record;             // the request as the page sent it
    std::optional<std::string> token;  // activation token the desktop sent before the action
  };
  std::optional<Action> action_invoked(std::string_view sender, std::uint32_t desktop_id);
  void closed(std::string_view sender, std::uint32_t desktop_id);

  std::size_t shown_count() const;

 private:
  struct Shown {
    std::string sender;
    NotificationRequest request;
    std::optional<std::string> token;
  };
  struct Pending {
    NotificationRequest request;
    bool close_on_arrival = false;
  };
  Shown* find_shown(std::string_view sender, std::uint32_t desktop_id);

  mutable std::mutex mutex_;
  std::map<std::string, NotificationActionType, std::less<>> types_;
  std::map<std::string, std::vector<shell::Channel>, std::less<>> listeners_;
  std::map<std::uint64_t, Pending> pending_;
  std::map<std::uint32_t, Shown> shown_;
  std::uint64_t next_ticket_ = 0;
};

}  // namespace quarle::services
