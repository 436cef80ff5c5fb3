// The notification service's records and registries: what a page's request becomes on the
// desktop, and which desktop signals count.

#include <gtest/gtest.h>

#include <mutex>

#include "services/notification_registry.hpp"
#include "services/notification_request.hpp"

namespace quarle::services {
namespace {

using nlohmann::json;

// Converts through the JSON library's `get`, so the `NotificationRequest` conversion runs; the
// tests below expect it to throw `std::invalid_argument` for a malformed record.
NotificationRequest request_of(const json& record) {
  return record.get<NotificationRequest>();
}

// Known members are read into fields, while the whole record, unknown members and nulls included,
// is kept as `record` so it can be handed back to pages later.
TEST(NotificationRequest, KeepsTheRecordAndRefusesMembersOfTheWrongType) {
  const json record = {{"id", 7},
                       {"title", "Done"},
                       {"body", "Image ready"},
                       {"sound", "bell"},
                       {"extra", {{"k", 1}}},
                       {"unknown", 1},
                       {"schedule", nullptr}};
  const auto request = request_of(record);
  EXPECT_EQ(request.id, 7);
  EXPECT_EQ(request.title, "Done");
  EXPECT_EQ(request.sound, "bell");
  EXPECT_EQ(request.record, record);  // unknown members and nulls travel back unchanged

  // Each pair is a malformed record and the text the error message must contain. 2147483648 is one
  // past the largest 32-bit signed value, so an `id` must fit in `int32`, and 1.5 is refused as no
  // integer.
  const std::vector<std::pair<json, std::string>> refused = {
      {json::array(), "expected an object"},
      {{{"title", 5}}, "`title`"},
      {{{"id", 2147483648LL}}, "`id`"},
      {{{"id", 1.5}}, "`id`"},
      {{{"inboxLines", {"a", 2}}}, "`inboxLines`"},
      {{{"silent", "yes"}}, "`silent`"},
      {{{"when", "now"}}, "`when`"},
  };
  // `ADD_FAILURE` runs only if the conversion returned; an exception of another type escapes the
  // loop and fails the test.
  for (const auto& [bad, named] : refused) {
    SCOPED_TRACE(bad.dump());
    try {
      (void)request_of(bad);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

// A type needs its own `id`, and each action needs both `id` and `title`; the two bad records lack
// the type id and an action title.
TEST(NotificationRequest, ActionTypesNeedTheirIdsAndTitles) {
  const auto type = json({{"id", "reply"},
                          {"actions", {{{"id", "open"}, {"title", "Open"}, {"foreground", true}}}}})
                        .get<NotificationActionType>();
  ASSERT_EQ(type.actions.size(), 1U);
  EXPECT_EQ(type.actions[0].title, "Open");
  for (const json& bad :
       {json({{"actions", json::array()}}), json({{"id", "t"}, {"actions", {{{"id", "a"}}}}})}) {
    EXPECT_THROW((void)bad.get<NotificationActionType>(), std::invalid_argument) << bad;
  }
}

TEST(DesktopNotification, FillsInTheProgramAndOffersButtonsOnlyToListeners) {
  const NotificationActionType type{"t", {{"open", "Open"}, {"later", "Later"}}};
  // With no title or icon, the program id and display name passed last fill the gaps. The
  // listening flag is false, so no buttons are offered even though a type with two actions is
  // given.
  const auto body_only = request_of({{"body", "b"}});
  EXPECT_EQ(desktop_notification(body_only, &type, false, "quarle-cloud", "Quarle Cloud"),
            (DesktopNotification{"quarle-cloud", "quarle-cloud", "Quarle Cloud", "b", {}, {}}));

  const auto full = request_of({{"title", "T"}, {"icon", "dialog-information"}, {"sound", "bell"}});
  const auto shown = desktop_notification(full, &type, true, "quarle-cloud", "Quarle Cloud");
  EXPECT_EQ(shown.summary, "T");
  EXPECT_EQ(shown.app_icon, "dialog-information");
  EXPECT_EQ(shown.sound_name, "bell");
  // Buttons are a flat list of id and label pairs in the type's order, followed by `default` with
  // an empty label for a click on the notification itself.
  EXPECT_EQ(shown.actions,
            (std::vector<std::string>{"open", "Open", "later", "Later", "default", ""}));
  // Without an action type, a listening page still gets the `default` pair.
  EXPECT_EQ(desktop_notification(full, nullptr, true, "p", "P").actions,
            (std::vector<std::string>{"default", ""}));
}

TEST(DesktopNotification, TheClickOnTheNotificationReachesPagesAsTap) {
  const json record = {{"id", 3}, {"title", "T"}};
  // The desktop's `default` id is renamed `tap`, with a null `inputValue` and the original record
  // attached.
  EXPECT_EQ(action_performed("default", record),
            json({{"actionId", "tap"}, {"inputValue", nullptr}, {"notification", record}}));
  EXPECT_EQ(action_performed("open", record)["actionId"], "open");
}

// `sent` gives a ticket before the desktop has assigned an id; `shown` binds that ticket to the
// desktop id and the bus name that answered. Signals from another name or for an unknown id are
// ignored. A token from the showing name rides on the next action only once, and a token from
// another name is dropped.
TEST(NotificationRegistry, CountsSignalsOnlyForItsOwnNotificationsFromTheNameThatShowedThem) {
  NotificationRegistry registry;
  const auto ticket = registry.sent(request_of({{"id", 1}, {"title", "a"}}));
  EXPECT_FALSE(registry.action_invoked(":1.5", 40));  // not answered yet
  ASSERT_TRUE(registry.shown(ticket, 40, ":1.5"));

  EXPECT_FALSE(registry.action_invoked(":1.6", 40));  // another connection
  EXPECT_FALSE(registry.action_invoked(":1.5", 41));  // an id it never showed
  registry.activation_token(":1.6", 40, "forged");
  registry.activation_token(":1.5", 40, "token-1");
  auto action = registry.action_invoked(":1.5", 40);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->record, json({{"id", 1}, {"title", "a"}}));
  EXPECT_EQ(action->token, "token-1");
  EXPECT_FALSE(registry.action_invoked(":1.5", 40)->token.has_value());  // used once

  registry.closed(":1.6", 40);
  EXPECT_EQ(registry.shown_count(), 1U);
  registry.closed(":1.5", 40);
  EXPECT_EQ(registry.shown_count(), 0U);
  EXPECT_FALSE(registry.action_invoked(":1.5", 40));
}

// Page ids 2 and 1 are asked for. Only 1 is shown, so its desktop id 10 is returned. Id 2 is still
// pending, so its later `shown` returns false to tell the caller to close it on arrival. `nullopt`
// takes every remaining one, even one without a page id.
TEST(NotificationRegistry, ClosesByPageIdIncludingNotificationsStillOnTheirWay) {
  NotificationRegistry registry;
  const auto one = registry.sent(request_of({{"id", 1}}));
  const auto two = registry.sent(request_of({{"id", 2}}));
  const auto none = registry.sent(request_of({{"title", "no id"}}));
  ASSERT_TRUE(registry.shown(one, 10, ":1.5"));
  ASSERT_TRUE(registry.shown(none, 12, ":1.5"));

  EXPECT_EQ(registry.take_for_closing(std::vector<std::int32_t>{2, 1}),
            std::vector<std::uint32_t>{10});
  EXPECT_FALSE(registry.shown(two, 11, ":1.5"));  // closed while on its way: close on arrival
  EXPECT_EQ(registry.shown_count(), 1U);
  EXPECT_EQ(registry.take_for_closing(std::nullopt), std::vector<std::uint32_t>{12});
  EXPECT_EQ(registry.shown_count(), 0U);
}

// Channel messages as the page would receive them.
class RecordingSink final : public shell::ChannelSink {
 public:
  // Records the channel id and JSON text. `std::get` throws if the value holds no `JsonText`.
  void deliver(std::uint32_t id, std::optional<std::uint64_t> /*index*/,
               shell::PageValue value) override {
    // The lock keeps `deliver` and `seen` from touching `seen_` at once; `seen` returns a copy
    // that is read outside the lock.
    const std::lock_guard lock(mutex_);
    seen_.push_back(std::to_string(id) + " " + std::get<shell::JsonText>(value).text);
  }
  std::vector<std::string> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Removing from an unknown event changes nothing. Removing channel 5 sends it an end message at
// index 0, and channel 6 stays registered until it is removed in turn.
TEST(NotificationRegistry, RemovingAListenerEndsItsChannelAndLeavesTheOthers) {
  auto sink = std::make_shared<RecordingSink>();
  NotificationRegistry registry;
  registry.add_listener("actionPerformed", shell::Channel(sink, 5));
  registry.add_listener("actionPerformed", shell::Channel(sink, 6));
  EXPECT_FALSE(registry.has_listener("other"));

  registry.remove_listener("other", 5);
  registry.remove_listener("actionPerformed", 5);
  EXPECT_EQ(sink->seen(), std::vector<std::string>{R"(5 {"end":true,"index":0})"});
  const auto left = registry.listeners("actionPerformed");
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].id(), 6U);
  registry.remove_listener("actionPerformed", 6);
  EXPECT_FALSE(registry.has_listener("actionPerformed"));
}

}  // namespace
}  // namespace quarle::services
