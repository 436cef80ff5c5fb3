/*
 * Decides, over the D-Bus message bus, which process of a program serves as its single instance.
 * start_single_instance opens a private connection, exports the ExecuteCallback object, starts a
 * thread running the State's own main context, then asks the bus for the well-known name. The
 * owner keeps that State inside a SingleInstanceServer, while a process that finds the name taken
 * drops its State and sends its launch through hand_over on a second connection. Incoming calls
 * are checked for method, argument type and caller's user before the callback sees them, and
 * destroying the State unregisters, closes and stops the thread in that order.
 */
#include "session/single_instance_bus.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <exception>
#include <thread>
#include <utility>

#include "util/gobject_ptr.hpp"
#include "util/utf8.hpp"

namespace quarle::session {

namespace {

using util::GErrorPtr;
using util::GObjectPtr;
using util::out;

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// RequestName's flag and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kNameExists = 3;

// Deleters that let unique_ptr release GLib objects with their matching unref functions.
struct MainContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct MainLoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// A new connection of our own to the bus at `address` (the session bus when empty).
util::Result<GObjectPtr<GDBusConnection>> open_bus(const std::string& address) {
  std::string resolved = address;
  if (resolved.empty()) {
    GErrorPtr error;
    util::GCharPtr found(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (!found) return util::fail(util::message_of(error));
    resolved = found.get();
  }
  GErrorPtr error;
  // MESSAGE_BUS_CONNECTION makes GIO register with the bus on connect, so the connection gets a
  // unique name and may request well-known ones; being private, it is closed by this code rather
  // than shared with the rest of the process.
  auto* connection = g_dbus_connection_new_for_address_sync(
      resolved.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, out(error));
  if (connection == nullptr) return util::fail(util::message_of(error));
  return GObjectPtr<GDBusConnection>::adopt(connection);
}

// True when the bus vouches that `sender` runs as this process's user.
bool caller_is_this_user(GDBusConnection* connection, const char* sender) {
  if (sender == nullptr) return false;
  GErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
  // A failed query, such as for a sender that has already left the bus, counts as another user, so
  // the call is refused.
  if (!reply) return false;
  guint32 uid = 0;
  g_variant_get(reply.get(), "(u)", &uid);
  return uid == ::geteuid();
}

}  // namespace

struct SingleInstanceServer::State {
  SecondInstanceCallback on_second;
  // Declared before loop, so it exists when the loop is built on it and is released after the
  // loop, members being destroyed in reverse order.
  std::unique_ptr<GMainContext, MainContextUnref> context{g_main_context_new()};
  std::unique_ptr<GMainLoop, MainLoopUnref> loop{g_main_loop_new(context.get(), FALSE)};
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node;
  GObjectPtr<GDBusConnection> connection;
  guint registration = 0;
  // Runs g_main_loop_run on loop until the destructor posts a quit into the context.
  std::thread thread;

  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* /*object_path*/, const gchar* /*interface_name*/,
                             const gchar* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer user_data) {
    // Every failure becomes an error reply: exceptions must not pass back through GLib's C frames,
    // and the caller must get an answer rather than wait for its timeout.
    try {
      auto* state = static_cast<State*>(user_data);
      if (g_strcmp0(method_name, kSingleInstanceMethod) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method_name);
        return;
      }
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "expected arguments of type (ass), got %s",
                                              g_variant_get_type_string(parameters));
        return;
      }
      // Checked after the cheap checks, since it makes a blocking call to the bus daemon on the
      // serving thread.
      if (!caller_is_this_user(connection, sender)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                              "only the same user may hand over a launch");
        return;
      }
      std::vector<std::string> argv;
      GVariantIter* iter = nullptr;
      const gchar* cwd = nullptr;
      // "&s" borrows cwd from parameters, which stays alive for the whole callback; it and each
      // argument are copied into std::string before the callback runs.
      g_variant_get(parameters, "(as&s)", &iter, &cwd);
      const gchar* arg = nullptr;
      while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
      g_variant_iter_free(iter);
      // The reply is sent only after the callback returns, so a slow callback keeps the launching
      // process waiting up to its call timeout.
      if (state->on_second) state->on_second(std::move(argv), std::string(cwd));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } catch (const std::exception& e) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s",
                                            e.what());
    } catch (...) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                            "hand-over failed");
    }
  }

  // Exports the object; method calls are dispatched to this state's own main context.
  util::Result<void> export_object(const SingleInstanceNames& names) {
    GErrorPtr error;
    node.reset(g_dbus_node_info_new_for_xml(kIntrospection, out(error)));
    if (!node) return util::fail(util::message_of(error));
    // One table serves every State; the this pointer passed as user_data tells them apart.
    static const GDBusInterfaceVTable vtable = {&State::on_method_call, nullptr, nullptr, {}};
    // GIO dispatches an object's method calls in the thread-default context current at
    // registration, so pushing the State's context routes them to its thread instead of the
    // caller's.
    g_main_context_push_thread_default(context.get());
    registration =
        g_dbus_connection_register_object(connection.get(), names.object_path.c_str(),
                                          node->interfaces[0], &vtable, this, nullptr, out(error));
    g_main_context_pop_thread_default(context.get());
    if (registration == 0) return util::fail(util::message_of(error));
    return {};
  }

  void start_thread() {
    thread = std::thread([this] { g_main_loop_run(loop.get()); });
  }

  ~State() {
    // Unregistering first stops new calls reaching this State; closing the connection then gives
    // the name up, before the thread that serves calls is stopped.
    if (registration != 0) g_dbus_connection_unregister_object(connection.get(), registration);
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (thread.joinable()) {
      // Quit from inside the loop, so a loop that has not started yet cannot miss it.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
          },
          loop.get(), nullptr);
      g_source_attach(quit, context.get());
      // The context holds its own reference once the source is attached, so the local one is
      // dropped here.
      g_source_unref(quit);
      thread.join();
    }
  }
};

SingleInstanceServer::SingleInstanceServer(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

SingleInstanceServer::~SingleInstanceServer() = default;

util::Result<void> hand_over(const SingleInstanceNames& names, const ForwardedLaunch& launch,
                             const SingleInstanceOptions& options) {
  // A fresh connection, separate from any serving one, used for this single call and then closed.
  auto connection = open_bus(options.bus_address);
  if (!connection) return std::unexpected(connection.error());

  GVariantBuilder argv;
  g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
  // Bus strings must be UTF-8; a launch record from elsewhere is made so rather than refused.
  for (const auto& arg : launch.argv) {
    g_variant_builder_add(&argv, "s", util::utf8_lossy(arg).c_str());
  }
  // The floating body is consumed by the call below, so it is not released here.
  GVariant* body = g_variant_new("(ass)", &argv, util::utf8_lossy(launch.cwd).c_str());

  GErrorPtr error;
  // A null reply type accepts any reply, including an empty one.
  VariantPtr reply(g_dbus_connection_call_sync(
      connection->get(), names.bus_name.c_str(), names.object_path.c_str(),
      kSingleInstanceInterface, kSingleInstanceMethod, body, nullptr, G_DBUS_CALL_FLAGS_NONE,
      options.call_timeout_ms, nullptr, out(error)));
  // Closed before the result is checked, so the connection is released on success and failure
  // alike.
  g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  if (!reply) {
    return util::fail("failed to forward arguments to the running instance: " +
                      util::message_of(error));
  }
  return {};
}

util::Result<SingleInstanceOutcome> start_single_instance(const SingleInstanceNames& names,
                                                          SecondInstanceCallback on_second,
                                                          const ForwardedLaunch& launch,
                                                          const SingleInstanceOptions& options) {
  auto connection = open_bus(options.bus_address);
  // A bus that cannot be reached is not an error: the program simply runs unprotected.
  if (!connection) return Unprotected{};

  // The object is exported and its thread started before the name is requested, so a later launch
  // calling right after the name is won is already answered.
  auto state = std::make_unique<SingleInstanceServer::State>();
  state->on_second = std::move(on_second);
  state->connection = std::move(*connection);
  if (!state->export_object(names)) return Unprotected{};
  state->start_thread();

  GErrorPtr error;
  // kDoNotQueue makes a taken name fail at once instead of queuing this process as a later owner.
  VariantPtr reply(g_dbus_connection_call_sync(
      state->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", names.bus_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
  if (!reply) return Unprotected{};
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);

  if (answer == kPrimaryOwner) {
    return FirstInstance{std::make_unique<SingleInstanceServer>(std::move(state))};
  }
  state.reset();  // this connection holds nothing worth keeping
  // Any answer other than kPrimaryOwner or kNameExists leaves the process unprotected; only a
  // failed hand-over is returned as an error.
  if (answer != kNameExists) return Unprotected{};
  if (auto handed = hand_over(names, launch, options); !handed) {
    return std::unexpected(handed.error());
  }
  return HandedOver{};
}

}  // namespace quarle::session
