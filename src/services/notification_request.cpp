/*
 * Parses notification requests, actions and action types from page JSON and turns a request into
 * what the desktop shows. A request is first checked member by member against kRequestMembers:
 * absent and null members pass, and a wrong type throws std::invalid_argument naming the member, a
 * shortened value and the expected type. Only then are the few members the desktop uses copied
 * out, and the whole JSON is kept as record. desktop_notification builds the form sent over the
 * bus, and action_performed the event a page receives when an action is chosen.
 */
#include "services/notification_request.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quarle::services {
namespace {

// Int32 checks the range as well as the type; Integer accepts any JSON integer.
enum class Kind { String, Bool, Int32, Integer, Object, Array, StringArray };

struct Member {
  std::string_view name;
  Kind kind;
};

// Every member a notification request may carry, with the type it must have.
constexpr std::array<Member, 23> kRequestMembers{{
    {"id", Kind::Int32},
    {"channelId", Kind::String},
    {"title", Kind::String},
    {"body", Kind::String},
    {"schedule", Kind::Object},
    {"largeBody", Kind::String},
    {"summary", Kind::String},
    {"actionTypeId", Kind::String},
    {"group", Kind::String},
    {"groupSummary", Kind::Bool},
    {"sound", Kind::String},
    {"inboxLines", Kind::StringArray},
    {"icon", Kind::String},
    {"largeIcon", Kind::String},
    {"iconColor", Kind::String},
    {"attachments", Kind::Array},
    {"extra", Kind::Object},
    {"ongoing", Kind::Bool},
    {"autoCancel", Kind::Bool},
    {"silent", Kind::Bool},
    {"when", Kind::Integer},
    {"usesChronometer", Kind::Bool},
    {"chronometerCountDown", Kind::Bool},
}};

const char* expected_text(Kind kind) {
  switch (kind) {
    case Kind::String:
      return "a string";
    case Kind::Bool:
      return "a boolean";
    case Kind::Int32:
      return "an integer from -2147483648 to 2147483647";
    case Kind::Integer:
      return "an integer";
    case Kind::Object:
      return "an object";
    case Kind::Array:
      return "an array";
    case Kind::StringArray:
      return "an array of strings";
  }
  return "a value";
}

bool fits_int32(const nlohmann::json& value) {
  // Unsigned values can exceed int64, so they are compared as uint64: 2147483647 fits, 2147483648
  // does not.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()};
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // Negative numbers are stored as signed only; -2147483648 fits and -2147483649 does not.
    return n >= std::numeric_limits<std::int32_t>::min() &&
           n <= std::numeric_limits<std::int32_t>::max();
  }
  // Floating-point numbers such as 1.0 fail, as do non-numbers.
  return false;
}

bool fits(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    case Kind::String:
      return value.is_string();
    case Kind::Bool:
      return value.is_boolean();
    case Kind::Int32:
      return fits_int32(value);
    case Kind::Integer:
      // is_number_integer is also true for unsigned values, so integers of any size pass.
      return value.is_number_integer();
    case Kind::Object:
      return value.is_object();
    case Kind::Array:
      return value.is_array();
    case Kind::StringArray:
      return value.is_array() && std::ranges::all_of(value, [](const nlohmann::json& item) {
               return item.is_string();
             });
  }
  return false;
}

std::string shown(const nlohmann::json& value) {
  // The replace handler keeps dump from throwing on a string with invalid UTF-8.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Longer dumps keep their first 61 characters and end in "...", 64 characters in all.
  if (text.size() > 64) text = text.substr(0, 61) + "...";
  return text;
}

[[noreturn]] void mismatch(std::string_view member, const nlohmann::json& value,
                           const char* expected) {
  throw std::invalid_argument("`" + std::string(member) + "`: invalid value " + shown(value) +
                              ", expected " + expected);
}

void require_object(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw std::invalid_argument("invalid type: " + shown(json) + ", expected an object");
  }
}

std::optional<std::string> optional_string(const nlohmann::json& json, std::string_view key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  // The member loop in from_json has already checked the type, so get does not throw for a
  // request.
  return it->get<std::string>();
}

// A required string member; a missing one fails as "missing field `<key>`".
std::string required_string(const nlohmann::json& json, std::string_view key) {
  const auto it = json.find(key);
  if (it == json.end()) throw std::invalid_argument("missing field `" + std::string(key) + "`");
  if (!it->is_string()) mismatch(key, *it, "a string");
  return it->get<std::string>();
}

}  // namespace

void from_json(const nlohmann::json& json, NotificationRequest& request) {
  require_object(json);
  for (const auto& member : kRequestMembers) {
    const auto it = json.find(member.name);
    // Null counts as absent, and members missing from the table are not checked at all.
    if (it == json.end() || it->is_null()) continue;
    if (!fits(*it, member.kind)) mismatch(member.name, *it, expected_text(member.kind));
  }
  // The request is reset only after every check passes, so a throw leaves it unchanged.
  request = NotificationRequest{};
  if (const auto it = json.find("id"); it != json.end() && !it->is_null()) {
    request.id = it->get<std::int32_t>();
  }
  request.title = optional_string(json, "title");
  request.body = optional_string(json, "body");
  request.action_type_id = optional_string(json, "actionTypeId");
  request.sound = optional_string(json, "sound");
  request.icon = optional_string(json, "icon");
  // record keeps the page's JSON whole, unlisted members included, to be returned in
  // action_performed.
  request.record = json;
}

void from_json(const nlohmann::json& json, NotificationAction& action) {
  require_object(json);
  action.id = required_string(json, "id");
  action.title = required_string(json, "title");
}

void from_json(const nlohmann::json& json, NotificationActionType& type) {
  require_object(json);
  type.id = required_string(json, "id");
  // Cleared first, so a reused object keeps none of its old actions; absent or null actions leave
  // the list empty.
  type.actions.clear();
  const auto it = json.find("actions");
  if (it == json.end() || it->is_null()) return;
  if (!it->is_array()) mismatch("actions", *it, "an array");
  // Each action must itself be an object with a string id and title.
  for (const auto& item : *it) type.actions.push_back(item.get<NotificationAction>());
}

void from_json(const nlohmann::json& json, ActiveNotification& active) {
  require_object(json);
  const auto it = json.find("id");
  // Unlike in a request, a null id here is not absent: fits_int32 rejects it.
  if (it == json.end()) throw std::invalid_argument("missing field `id`");
  if (!fits_int32(*it)) mismatch("id", *it, expected_text(Kind::Int32));
  active.id = it->get<std::int32_t>();
}

DesktopNotification desktop_notification(const NotificationRequest& request,
                                         const NotificationActionType* type, bool with_actions,
                                         std::string_view program_name,
                                         std::string_view product_name) {
  DesktopNotification out;
  out.app_name = program_name;
  // A missing icon falls back to program_name, a missing title to product_name and a missing body
  // to empty text.
  out.app_icon = request.icon.value_or(std::string(program_name));
  out.summary = request.title.value_or(std::string(product_name));
  out.body = request.body.value_or("");
  out.sound_name = request.sound;
  // Without with_actions the desktop gets no actions at all, not even the default one.
  if (with_actions) {
    if (type != nullptr) {
      for (const auto& action : type->actions) {
        out.actions.push_back(action.id);
        out.actions.push_back(action.title);
      }
    }
    // The default key comes last with an empty label; action_performed maps it to kTapActionId.
    out.actions.emplace_back(kDefaultActionKey);
    out.actions.emplace_back();
  }
  return out;
}

nlohmann::json action_performed(std::string_view action_key, const nlohmann::json& record) {
  const std::string_view id = action_key == kDefaultActionKey ? kTapActionId : action_key;
  // inputValue is always null.
  return {{"actionId", id}, {"inputValue", nullptr}, {"notification", record}};
}

}  // namespace quarle::services
