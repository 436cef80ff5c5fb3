/*
 * Acts as the desktop notification service for tests. start() opens its own connection to the
 * session bus, registers the interface on a main context of its own, and runs that context's loop
 * on a dedicated thread. Only then does it ask for the well-known name. Bus calls reach
 * State::on_call on that thread, which records Notify and CloseNotification under the mutex;
 * calls() and closed() copy the records out on the test's thread. Signals are emitted and flushed
 * from the caller's thread, and destruction unregisters, stops and joins the loop before closing
 * the connection.
 */
#include "harness/notification_server.hpp"

#include <gio/gio.h>

#include <thread>
#include <utility>

#include "util/gobject_ptr.hpp"

namespace quarle::harness {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The argument types declared here must stay in step with the format strings that on_call and
// notify pass to g_variant_get.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "</method>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='ActivationToken'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

using VariantPtr = util::CPtr<GVariant, g_variant_unref>;

}  // namespace

// Shared between the test's thread and the bus thread. The fields up to thread are set in start()
// before the thread runs, and the fields after mutex are guarded by it.
struct NotificationServer::State {
  bool silent = false;
  util::CPtr<GMainContext, g_main_context_unref> context{g_main_context_new()};
  // The loop is built on context, so context must be declared first; it is also destroyed after
  // the loop.
  util::CPtr<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
  util::CPtr<GDBusNodeInfo, g_dbus_node_info_unref> node;
  util::GObjectPtr<GDBusConnection> connection;
  guint registration = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<NotifyCall> calls;
  std::vector<std::uint32_t> closed;
  std::vector<util::GObjectPtr<GDBusMethodInvocation>> unanswered;
  // Ids start at 1 and only grow, so a Notify that names replaces_id still gets a fresh id.
  std::uint32_t next_id = 1;

  // Runs on the server thread. The last branch answers GetServerInformation, the only other method
  // the interface declares.
  static void on_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                      const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<State*>(data);
    const std::string name = method;
    if (name == "Notify") {
      self->notify(parameters, invocation);
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        const std::lock_guard lock(self->mutex);
        self->closed.push_back(id);
      }
      // Closing only records the id and emits no NotificationClosed; a test sends that itself with
      // emit_notification_closed.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"actions", "body", "sound", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "quarle-test", "quarle", "1", "1.2"));
    }
  }

  void notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
    NotifyCall call;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    // The &s strings borrow from parameters and are copied into the call before it goes away,
    // while the two iterators are new allocations freed below.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &call.replaces_id, &icon, &summary,
                  &body, &actions, &hints, &call.expire_timeout);
    call.app_name = app;
    call.app_icon = icon;
    call.summary = summary;
    call.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    call.hints = nlohmann::json::object();
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      // Each value from the iterator is a new reference, released at the end of the round.
      const VariantPtr owned(value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        call.hints[key] = g_variant_get_string(value, nullptr);
      } else {
        // Non-string hints are stored as their printed text with type annotations, so a test can
        // still tell their types apart.
        util::GCharPtr text(g_variant_print(value, TRUE));
        call.hints[key] = text.get();
      }
    }
    g_variant_iter_free(hints);
    {
      const std::lock_guard lock(mutex);
      call.id = next_id++;
      calls.push_back(call);
      // A silent server keeps a reference to the invocation instead of answering, so the caller's
      // Notify stays pending until the server is destroyed.
      if (silent) {
        unanswered.push_back(util::GObjectPtr<GDBusMethodInvocation>::ref(invocation));
        return;
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
  }

  // A null destination broadcasts the signal. The flush makes sure it has left the connection
  // before emit returns, so a test can wait for the reaction right away.
  util::Result<void> emit(const char* signal, GVariant* parameters) {
    util::GErrorPtr error;
    if (!g_dbus_connection_emit_signal(connection.get(), nullptr, kPath, kInterface, signal,
                                       parameters, util::out(error))) {
      return util::fail(util::message_of(error));
    }
    if (!g_dbus_connection_flush_sync(connection.get(), nullptr, util::out(error))) {
      return util::fail(util::message_of(error));
    }
    return {};
  }

  ~State() {
    // The destructor also runs when start() fails midway, which is why the registration and the
    // thread are checked before being undone.
    if (registration != 0) g_dbus_connection_unregister_object(connection.get(), registration);
    if (thread.joinable()) {
      // The quit is queued as an idle source on the server's own context so that it runs on the
      // loop's thread and the join can return.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop.get(), nullptr);
      g_source_attach(quit, context.get());
      g_source_unref(quit);
      thread.join();
    }
    unanswered.clear();
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }
};

NotificationServer::NotificationServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
NotificationServer::~NotificationServer() = default;

util::Result<std::unique_ptr<NotificationServer>> NotificationServer::start(bool silent) {
  auto state = std::make_unique<State>();
  state->silent = silent;
  util::GErrorPtr error;
  util::GCharPtr address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, util::out(error)));
  if (!address) return util::fail("no session bus: " + util::message_of(error));
  // A connection of its own, authenticated and registered with the bus, so that closing it in the
  // destructor touches no other connection of the process.
  auto* connection = g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, util::out(error));
  if (connection == nullptr) return util::fail(util::message_of(error));
  state->connection = util::GObjectPtr<GDBusConnection>::adopt(connection);

  state->node.reset(g_dbus_node_info_new_for_xml(kIntrospection, util::out(error)));
  if (!state->node) return util::fail(util::message_of(error));
  static const GDBusInterfaceVTable vtable = {&State::on_call, nullptr, nullptr, {}};
  // Calls are dispatched to the server's own context, run by its own thread.
  g_main_context_push_thread_default(state->context.get());
  state->registration =
      g_dbus_connection_register_object(state->connection.get(), kPath, state->node->interfaces[0],
                                        &vtable, state.get(), nullptr, util::out(error));
  g_main_context_pop_thread_default(state->context.get());
  if (state->registration == 0) return util::fail(util::message_of(error));
  State* raw = state.get();
  // The thread starts before the name is requested, so calls can be served as soon as the name is
  // owned. The raw pointer stays valid because State's destructor joins the thread.
  state->thread = std::thread([raw] { g_main_loop_run(raw->loop.get()); });

  const VariantPtr reply(g_dbus_connection_call_sync(
      state->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kBusName, guint32{4}),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, util::out(error)));
  if (!reply) return util::fail(util::message_of(error));
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  // Any answer other than 1 fails start(), and the State destructor then stops the thread that is
  // already running.
  if (answer != 1) return util::fail("another process owns " + std::string(kBusName));
  return std::unique_ptr<NotificationServer>(new NotificationServer(std::move(state)));
}

// Returns a copy taken under the lock, so the test reads a snapshot while the bus thread keeps
// recording.
std::vector<NotifyCall> NotificationServer::calls() const {
  const std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::vector<std::uint32_t> NotificationServer::closed() const {
  const std::lock_guard lock(state_->mutex);
  return state_->closed;
}

util::Result<void> NotificationServer::emit_action_invoked(std::uint32_t id,
                                                           const std::string& key) {
  return state_->emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
}

util::Result<void> NotificationServer::emit_activation_token(std::uint32_t id,
                                                             const std::string& token) {
  return state_->emit("ActivationToken", g_variant_new("(us)", id, token.c_str()));
}

util::Result<void> NotificationServer::emit_notification_closed(std::uint32_t id,
                                                                std::uint32_t reason) {
  return state_->emit("NotificationClosed", g_variant_new("(uu)", id, reason));
}

}  // namespace quarle::harness
