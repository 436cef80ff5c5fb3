/*
 * Drives the desktop notification server over D-Bus through a Core shared by NotificationBus. The
 * session bus opens lazily: with_connection queues each use while g_bus_get runs, and on_bus hands
 * every queued use the connection, or null on failure. Once Ready, Core subscribes once to the
 * server's signals, and later uses run at once. The bus and signal callbacks receive
 * heap-allocated weak pointers, so an answer that arrives after the Core is gone does nothing, and
 * the destructor cancels pending calls. signal decodes three signal kinds for the Signals
 * handlers; send_notify builds a Notify call that on_reply turns into an id and sender.
 */
#include "services/notification_bus.hpp"

#include <gio/gio.h>

#include <exception>
#include <utility>
#include <vector>

#include "util/gobject_ptr.hpp"
#include "util/utf8.hpp"

namespace quarle::services {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A server that does not answer costs nothing while we wait (no thread waits), but the call is
// given up after this long.
constexpr int kCallTimeoutMs = 10000;

using Weak = std::weak_ptr<NotificationBus::Core>;

// Destroy function of the signal subscription's user data: frees its Weak once GLib drops the
// subscription.
void delete_weak(gpointer data) {
  std::unique_ptr<Weak>(static_cast<Weak*>(data));
}

// GVariant strings must be valid UTF-8, so each text sent is made valid first by replacing bad
// sequences.
std::string bus_text(const std::string& text) {
  return util::utf8_lossy(text);
}

}  // namespace

struct NotificationBus::Core : std::enable_shared_from_this<Core> {
  enum class State { Idle, Connecting, Ready };
  using Use = std::function<void(GDBusConnection*)>;  // null when there is no bus

  explicit Core(Signals s) : signals(std::move(s)) {}
  ~Core() {
    // Cancelling ends a pending g_bus_get and the calls made with this cancellable; their
    // callbacks then find the weak pointer expired or answer with nothing.
    g_cancellable_cancel(cancellable.get());
    if (subscription != 0 && connection) {
      // Unsubscribing lets GLib release the subscription's Weak through delete_weak.
      g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    }
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Signals signals;
  State state = State::Idle;
  util::GObjectPtr<GDBusConnection> connection;
  util::GObjectPtr<GCancellable> cancellable =
      util::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::vector<Use> waiting;
  guint subscription = 0;

  // Runs `use` with the session bus connection, opening it first if need be.
  void with_connection(Use use) {
    if (state == State::Ready) {
      use(connection.get());
      return;
    }
    waiting.push_back(std::move(use));
    // Only the first queued use starts g_bus_get; later ones wait for the same answer.
    if (state == State::Connecting) return;
    state = State::Connecting;
    // The Weak is released to GLib and taken back by on_bus, which GLib calls once for each
    // g_bus_get, even when it is cancelled.
    g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), &Core::on_bus,
              std::make_unique<Weak>(weak_from_this()).release());
  }

  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    // The Weak is reclaimed first, so it is freed on every path.
    const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
    util::GErrorPtr error;
    auto bus = util::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, util::out(error)));
    const auto core = weak->lock();
    // An expired pointer means the Core is gone; the bus result is simply released.
    if (!core) return;
    try {
      core->connected(std::move(bus));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
      // Nothing can be shown without the bus; notifications fail silently by design.
    }
  }

  void connected(util::GObjectPtr<GDBusConnection> bus) {
    auto uses = std::exchange(waiting, {});
    if (!bus) {
      state = State::Idle;  // a later call tries again
      // Each waiting use gets null: notify answers its Shown with nothing and close sends nothing.
      for (auto& use : uses) use(nullptr);
      return;
    }
    connection = std::move(bus);
    state = State::Ready;
    // The shared connection would end the process when the bus goes away; notifications only
    // stop working then.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    // One subscription for the service's signals. The bus delivers only those the name's owner
    // sends, and each is checked again against the name that showed the notification.
    subscription = g_dbus_connection_signal_subscribe(
        connection.get(), kBusName, kInterface, nullptr, kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Core::on_signal,
        std::make_unique<Weak>(weak_from_this()).release(), &delete_weak);
    // The waiting uses run only after state is Ready, so one that calls with_connection again runs
    // at once instead of being queued and lost.
    for (auto& use : uses) use(connection.get());
  }

  static void on_signal(GDBusConnection* /*connection*/, const gchar* sender, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* name, GVariant* parameters,
                        gpointer data) {
    // data is the subscription's Weak, which GLib frees on unsubscribe, so it is only borrowed
    // here.
    const auto core = static_cast<Weak*>(data)->lock();
    if (!core || sender == nullptr || name == nullptr) return;
    try {
      core->signal(sender, name, parameters);
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
      // A signal that cannot be handled changes nothing.
    }
  }

  void signal(const std::string& sender, std::string_view name, GVariant* parameters) {
    guint32 id = 0;
    // ActionInvoked and ActivationToken share the (us) shape, an id and a text, and differ only in
    // the handler that gets them.
    if (name == "ActionInvoked" || name == "ActivationToken") {
      // A body of another shape is ignored, since g_variant_get requires the exact type.
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
      const gchar* text = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &text);
      const auto& handler =
          name == "ActionInvoked" ? signals.action_invoked : signals.activation_token;
      if (handler) handler(sender, id, text);
    } else if (name == "NotificationClosed") {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
      guint32 reason = 0;
      // The close reason is read but not passed on.
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (signals.closed) signals.closed(sender, id);
    }
  }

  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the Shown that send_notify released, so it is freed after it runs.
    const std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
    util::GErrorPtr error;
    auto reply =
        util::GObjectPtr<GDBusMessage>::adopt(g_dbus_connection_send_message_with_reply_finish(
            G_DBUS_CONNECTION(source), result, util::out(error)));
    std::optional<std::pair<std::uint32_t, std::string>> outcome;
    // An error reply also counts as no answer: g_dbus_message_to_gerror returns true for one.
    if (reply && !g_dbus_message_to_gerror(reply.get(), util::out(error))) {
      GVariant* body = g_dbus_message_get_body(reply.get());
      const char* sender = g_dbus_message_get_sender(reply.get());
      if (body != nullptr && sender != nullptr &&
          g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
        guint32 id = 0;
        g_variant_get(body, "(u)", &id);
        // The answering connection's unique name is kept with the id so that later signals can be
        // matched to it.
        outcome.emplace(id, sender);
      }
    }
    try {
      (*shown)(std::move(outcome));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
      // Delivery problems never reach the page.
    }
  }

  void send_notify(GDBusConnection* bus, const DesktopNotification& n, Shown shown) const {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go as a flat list of key and label pairs, in the order desktop_notification built
    // them.
    for (const auto& text : n.actions) g_variant_builder_add(&actions, "s", bus_text(text).c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (n.sound_name) {
      g_variant_builder_add(&hints, "{sv}", "sound-name",
                            g_variant_new_string(bus_text(*n.sound_name).c_str()));
    }
    auto message = util::GObjectPtr<GDBusMessage>::adopt(
        g_dbus_message_new_method_call(kBusName, kObjectPath, kInterface, "Notify"));
    // Notify's arguments: app name, 0 to replace nothing, icon, summary, body, actions, hints, and
    // -1 to leave the time-out to the server.
    g_dbus_message_set_body(
        message.get(), g_variant_new("(susssasa{sv}i)", bus_text(n.app_name).c_str(), guint32{0},
                                     bus_text(n.app_icon).c_str(), bus_text(n.summary).c_str(),
                                     bus_text(n.body).c_str(), &actions, &hints, gint32{-1}));
    // With the Core's cancellable, destroying the Core cancels this call; on_reply still runs then
    // and answers the Shown with nothing.
    g_dbus_connection_send_message_with_reply(
        bus, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMs, nullptr,
        cancellable.get(), &Core::on_reply, std::make_unique<Shown>(std::move(shown)).release());
  }
};

NotificationBus::NotificationBus(Signals signals)
    : core_(std::make_shared<Core>(std::move(signals))) {}

NotificationBus::~NotificationBus() = default;

void NotificationBus::notify(const DesktopNotification& notification, Shown shown) {
  core_->with_connection(
      [core = core_.get(), notification, shown = std::move(shown)](GDBusConnection* bus) mutable {
        if (bus == nullptr) {
          shown(std::nullopt);
          return;
        }
        core->send_notify(bus, notification, std::move(shown));
      });
}

void NotificationBus::close(std::uint32_t id) {
  core_->with_connection([core = core_.get(), id](GDBusConnection* bus) {
    if (bus == nullptr) return;
    // No callback is given, so a failed close goes unnoticed.
    g_dbus_connection_call(bus, kBusName, kObjectPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, core->cancellable.get(), nullptr, nullptr);
  });
}

}  // namespace quarle::services
