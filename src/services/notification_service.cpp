/*
 * Implements the notification commands that pages call and the desktop bus callbacks that report
 * back to them. notify answers the page at once, turns the request into a desktop notification,
 * files the request in the registry under a ticket and sends it on the bus; the bus reply later
 * attaches the desktop's id to that ticket or marks it failed. The registry, bus, app handle and
 * names live in Shared, held through a shared pointer, and every bus callback keeps only a weak
 * pointer, so it does nothing once the service is gone. Until setup runs there is no bus, and
 * notify answers the page without showing anything.
 */
#include "services/notification_service.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "config/page_script_texts.hpp"
#include "shell/window.hpp"

namespace quarle::services {
namespace {

// The event name pages register for to hear of clicks; whether anyone listens for it also decides
// if notifications carry buttons at all.
constexpr std::string_view kActionPerformed = "actionPerformed";
// Label of the window brought forward when the notification itself is clicked.
constexpr std::string_view kMainWindow = "main";

// The running executable's file name: the application name the desktop shows, and the icon
// name when a notification names none.
std::string program_name(const config::ProductConfig& config) {
  // An unreadable link or one with no file name falls back to the configured package name.
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.filename().empty()) return config.package_name;
  return exe.filename().string();
}

}  // namespace

// What the commands and the bus callbacks share; the callbacks may outlive a command.
struct NotificationService::Shared {
  // Empty until setup copies the handle in; action_invoked checks it before raising a window.
  std::optional<shell::AppHandle> app;
  std::string program;
  std::string product;
  NotificationRegistry registry;
  // Null until setup; notify and remove_active check it before using the bus.
  std::unique_ptr<NotificationBus> bus;

  // The registry turns the sender and bus id into the stored action, and a pair it does not return
  // an action for is ignored.
  void action_invoked(const std::string& sender, std::uint32_t id, const std::string& key) {
    auto action = registry.action_invoked(sender, id);
    if (!action) return;
    const auto record = action_performed(key, action->record);
    // Every actionPerformed listener gets the same record, built from the key and the request's
    // record as the page sent it.
    for (const auto& listener : registry.listeners(kActionPerformed)) listener.send(record);
    // A click on the notification itself asks for the program.
    if (key == kDefaultActionKey && app) {
      // The window is presented with the action's activation token, or an empty string when it has
      // none.
      if (shell::Window* window = app->window(kMainWindow)) {
        window->present(action->token.value_or(std::string()));
      }
    }
  }
};

// Each command the page script may call is registered here; request_permission and
// is_permission_granted always answer granted without asking the desktop.
NotificationService::NotificationService()
    : CommandService("notification"), shared_(std::make_shared<Shared>()) {
  add_command("notify", [this](const shell::Invocation& call) { notify(call); });
  add_command("request_permission",
              [](const shell::Invocation& call) { call.reply.resolve("granted"); });
  add_command("is_permission_granted",
              [](const shell::Invocation& call) { call.reply.resolve(true); });
  add_command("register_action_types",
              [this](const shell::Invocation& call) { register_action_types(call); });
  add_command("remove_active", [this](const shell::Invocation& call) { remove_active(call); });
  add_command("register_listener",
              [this](const shell::Invocation& call) { register_listener(call); });
  add_command("remove_listener", [this](const shell::Invocation& call) { remove_listener(call); });
}

util::Result<void> NotificationService::setup(shell::AppHandle& app,
                                              const nlohmann::json& /*config*/) {
  shared_->app = app;
  shared_->program = program_name(app.config());
  shared_->product = app.config().product_name;
  // The bus callbacks run in the main loop and hold the shared state only weakly.
  const std::weak_ptr<Shared> weak = shared_;
  shared_->bus = std::make_unique<NotificationBus>(NotificationBus::Signals{
      .action_invoked =
          [weak](const std::string& sender, std::uint32_t id, const std::string& key) {
            // lock fails once the service is destroyed, so a late signal is dropped instead of
            // reaching freed state.
            if (auto shared = weak.lock()) shared->action_invoked(sender, id, key);
          },
      .activation_token =
          [weak](const std::string& sender, std::uint32_t id, const std::string& token) {
            if (auto shared = weak.lock()) shared->registry.activation_token(sender, id, token);
          },
      .closed =
          [weak](const std::string& sender, std::uint32_t id) {
            if (auto shared = weak.lock()) shared->registry.closed(sender, id);
          },
  });
  return {};
}

void NotificationService::notify(const shell::Invocation& call) {
  // A malformed "options" argument is rejected with the error's message, and nothing is sent.
  auto request = call.arg<NotificationRequest>("options");
  if (!request) {
    call.reply.reject(request.error().message);
    return;
  }
  // The page has its answer at once; what the desktop does is never reported to it.
  call.reply.resolve(nullptr);
  auto& shared = *shared_;
  // Without setup there is no bus; the page already has its answer, so the request is dropped
  // silently.
  if (!shared.bus) return;
  // Buttons are offered only while some page listens for actionPerformed, since otherwise nobody
  // would hear of a click.
  const bool with_actions = shared.registry.has_listener(kActionPerformed);
  std::optional<NotificationActionType> type;
  // If the registry has no type under that id, type stays empty and, with actions on, only the
  // click on the notification itself is offered.
  if (const auto& type_id = request->action_type_id; type_id.has_value()) {
    type = shared.registry.action_type(type_id.value());
  }
  const auto notification = desktop_notification(*request, type ? &*type : nullptr, with_actions,
                                                 shared.program, shared.product);
  // The request moves into the registry before the bus call, so its ticket already exists when the
  // reply arrives; the reply closure holds only the ticket.
  const auto ticket = shared.registry.sent(std::move(*request));
  // No value in the reply means the desktop did not show it, and the ticket is marked failed;
  // otherwise the returned id and string are attached to the ticket.
  shared.bus->notify(notification, [weak = std::weak_ptr<Shared>(shared_), ticket](
                                       std::optional<std::pair<std::uint32_t, std::string>> shown) {
    const auto shared = weak.lock();
    if (!shared) return;
    if (!shown) {
      shared->registry.failed(ticket);
    } else if (!shared->registry.shown(ticket, shown->first, std::move(shown->second))) {
      shared->bus->close(shown->first);  // closed by a page while it was on its way
    }
  });
}

void NotificationService::register_action_types(const shell::Invocation& call) {
  auto types = call.arg<std::vector<NotificationActionType>>("types");
  if (!types) {
    call.reply.reject(types.error().message);
    return;
  }
  shared_->registry.register_action_types(*types);
  call.reply.resolve(nullptr);
}

void NotificationService::remove_active(const shell::Invocation& call) {
  // The list may be absent; that is kept as nullopt, distinct from an empty list, and handed to
  // the registry as such.
  auto listed = call.optional_arg<std::vector<ActiveNotification>>("notifications");
  if (!listed) {
    call.reply.reject(listed.error().message);
    return;
  }
  const std::optional<std::vector<ActiveNotification>>& list = *listed;
  std::optional<std::vector<std::int32_t>> ids;
  if (list.has_value()) {
    std::vector<std::int32_t> named;
    for (const auto& entry : *list) named.push_back(entry.id);
    ids = std::move(named);
  }
  // Every bus id the registry returns is closed on the bus, and only if setup created one.
  for (const auto id : shared_->registry.take_for_closing(ids)) {
    if (shared_->bus) shared_->bus->close(id);
  }
  call.reply.resolve(nullptr);
}

void NotificationService::register_listener(const shell::Invocation& call) {
  auto event = call.arg<std::string>("event");
  if (!event) {
    call.reply.reject(event.error().message);
    return;
  }
  // The handler is a channel to the page; the registry keeps it and sends it the records of that
  // event.
  auto channel = call.channel_arg("handler");
  if (!channel) {
    call.reply.reject(channel.error().message);
    return;
  }
  shared_->registry.add_listener(*event, std::move(*channel));
  call.reply.resolve(nullptr);
}

void NotificationService::remove_listener(const shell::Invocation& call) {
  auto event = call.arg<std::string>("event");
  if (!event) {
    call.reply.reject(event.error().message);
    return;
  }
  // Listeners are removed by event name and the numeric channel id, not by the channel object
  // itself.
  auto channel_id = call.arg<std::uint32_t>("channelId");
  if (!channel_id) {
    call.reply.reject(channel_id.error().message);
    return;
  }
  shared_->registry.remove_listener(*event, *channel_id);
  call.reply.resolve(nullptr);
}

// Its page script: window.Notification in place of the browser's.
std::string NotificationService::page_script() const {
  return std::string(config::page_js::notification_page());
}

}  // namespace quarle::services
