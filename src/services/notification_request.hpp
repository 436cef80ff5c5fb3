#pragma once

// The records pages send to the notification service, and the desktop notification made from
// them. Window- and bus-free.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarle::services {

// A page's request to show a notification: the members the desktop uses, and the record as it
// came, which travels back in action events.
struct NotificationRequest {
  std::optional<std::int32_t> id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> action_type_id;
  std::optional<std::string> sound;
  std::optional<std::string> icon;
  nlohmann::json record = nlohmann::json::object();
};

// Checks every known member's type (null counts as absent; unknown members are ignored).
// Throws std::invalid_argument naming the member that does not fit.
void from_json(const nlohmann::json& json, NotificationRequest& request);

struct NotificationAction {
  std::string id;
  std::string title;
};

// A set of buttons that later notifications select by its id.
struct NotificationActionType {
  std::string id;
  std::vector<NotificationAction> actions;
};

// "id" is required for the type and its actions, an action's "title" too; the rest is optional.
void from_json(const nlohmann::json& json, NotificationAction& action);
void from_json(const nlohmann::json& json, NotificationActionType& type);

// An entry of the list of notifications to close: the page's id of a notification.
struct ActiveNotification {
  std::int32_t id = 0;
};
void from_json(const nlohmann::json& json, ActiveNotification& active);

// The arguments of one Notify call of the desktop's notification service.
struct DesktopNotification {
  std::string app_name;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // action key, label, key, label, ...
  std::optional<std::string> sound_name;
  bool operator==(const DesktopNotification&) const = default;
};

// The action key of a click on the notification itself, and how pages hear of it.
inline constexpr std::string_view kDefaultActionKey = "default";
inline constexpr std::string_view kTapActionId = "tap";

// Builds the desktop notification for `request`. Buttons are offered only `with_actions`
// (while a page listens for them): those of `type`, if any, then the click on the notification
// itself. Without a title the summary is the product name; without an icon, the program's name
// serves as the icon name.
DesktopNotification desktop_notification(const NotificationRequest& request,
                                         const NotificationActionType* type, bool with_actions,
                                         std::string_view program_name,
                                         std::string_view product_name);

// The record every "actionPerformed" listener receives for an action the desktop reported.
nlohmann::json action_performed(std::string_view action_key, const nlohmann::json& record);

}  // namespace quarle::services
