/*
 * Tests the single-instance guard in three parts: deriving a bus name and object path from an
 * application id, splitting and lossily decoding a forwarded command line, and handing a later
 * launch over to the first one. The hand-over tests run against a private dbus-daemon started for
 * each test. The SessionBus fixture spawns that daemon, reads its address and points
 * SingleInstanceOptions at it, so start_single_instance never touches the user's own session bus.
 * A Received record, filled by the callback under its mutex, is how a test sees what the first
 * instance got, so it must outlive the server that calls into it. Tests then check which variant
 * start_single_instance returned (FirstInstance, HandedOver or Unprotected) or the exact error
 * text.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "session/single_instance_args.hpp"
#include "session/single_instance_bus.hpp"
#include "session/single_instance_names.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::session {
namespace {

namespace fs = std::filesystem;

// The bus name appends a fixed suffix to the id, and the object path turns each dot into a slash.
TEST(SingleInstanceNames, DerivesTheBusNameAndObjectPath) {
  const auto names = single_instance_names("com.tessilar.quarle.cloud");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->bus_name, "com.tessilar.quarle.cloud.SingleInstance");
  EXPECT_EQ(names->object_path, "/com/tessilar/quarle/cloud/SingleInstance");

  // A dash is allowed in a bus name but not in an object path element, so the path spells `my-app`
  // as `my_app` while the bus name keeps the dash.
  const auto dashed = single_instance_names("org.my-app.v2");
  ASSERT_TRUE(dashed.has_value());
  EXPECT_EQ(dashed->bus_name, "org.my-app.v2.SingleInstance");
  EXPECT_EQ(dashed->object_path, "/org/my_app/v2/SingleInstance");

  // Not valid on the bus: an empty first element, an element starting with a digit, a space.
  for (const char* bad : {"", "com.1tessilar", "com.tessilar quarle", ":1.2"}) {
    // `:1.2` has the shape of a unique connection name and is refused too; any bad input that
    // slips through is printed with the failure.
    EXPECT_FALSE(single_instance_names(bad).has_value()) << bad;
  }
}

TEST(SingleInstanceArgs, SplitsTheCommandLineAndDecodesLossily) {
  // The explicit length of 23 keeps the embedded NULs. A doubled NUL yields an empty element,
  // while the final NUL only ends `last` and adds no trailing empty element.
  EXPECT_EQ(split_command_line(std::string_view("quarle-cloud\0--x\0\0last\0", 23)),
            (std::vector<std::string>{"quarle-cloud", "--x", "", "last"}));
  EXPECT_TRUE(split_command_line("").empty());

  // Each byte that is not valid UTF-8 becomes the three-byte UTF-8 replacement character, in argv
  // and in cwd alike. The valid two-byte sequence in the second argument passes through unchanged.
  const auto launch = forwarded_launch({"quarle-cloud", "caf\xc3\xa9", "bad\xff!"}, "/tmp/\xfe");
  EXPECT_EQ(launch.argv,
            (std::vector<std::string>{"quarle-cloud", "caf\xc3\xa9", "bad\xef\xbf\xbd!"}));
  EXPECT_EQ(launch.cwd, "/tmp/\xef\xbf\xbd");

  // This process: its own name first, and where it runs.
  const auto self = current_launch();
  ASSERT_FALSE(self.argv.empty());
  // argv[0] comes from this process, so it names the test executable.
  EXPECT_NE(self.argv[0].find("unit_tests"), std::string::npos);
  EXPECT_EQ(self.cwd, fs::current_path().string());
}

// A private bus daemon for one test; any user may connect, so a caller running as another
// user can be seen to be refused.
class SessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PID in the directory name keeps concurrent runs of the suite apart, and a leftover from
    // an earlier run with the same PID is wiped first.
    dir_ = fs::temp_directory_path() / ("quarle-bus-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Opening the directory to every user lets a caller under another uid reach the socket, so a
    // refusal has to come from the first instance rather than from the file system.
    fs::permissions(dir_, fs::perms::all);
    std::ofstream(dir_ / "bus.conf") << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + dir_.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    // --nofork keeps the daemon as the spawned child, so TearDown can kill it by PID.
    // --print-address writes the bus address on one line to stdout.
    const char* argv[] = {"dbus-daemon", config.c_str(), "--print-address", "--nofork", nullptr};
    int out = -1;
    util::GErrorPtr error;
    // DO_NOT_REAP_CHILD leaves the exit status for waitpid in TearDown; the daemon's stderr is
    // discarded.
    ASSERT_TRUE(g_spawn_async_with_pipes(
        nullptr, const_cast<char**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &daemon_, nullptr, &out, nullptr, util::out(error)))
        << util::message_of(error);
    // The address is read byte by byte up to the first newline, which blocks until the daemon
    // prints it. An empty address means the pipe closed before any address was printed.
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') address_.push_back(c);
    ::close(out);
    ASSERT_FALSE(address_.empty());
    // Pointing the options at this address keeps every start_single_instance call in the test off
    // the user's real session bus.
    options_.bus_address = address_;
    names_ = single_instance_names("com.tessilar.quarle.cloud").value();
  }

  void TearDown() override {
    // daemon_ stays 0 if spawning failed, so there is then nothing to kill. waitpid reaps the
    // child that was not reaped automatically.
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // Records every hand-over the first instance receives.
  struct Received {
    // Guards both other fields, because the callback runs on a thread other than the test's.
    std::mutex mutex;
    std::vector<ForwardedLaunch> launches;
    // The thread that ran the most recent callback, which a test compares with its own thread.
    std::thread::id thread;
  };
  SecondInstanceCallback recorder(Received& received) {
    // Captures by reference, so `received` must outlive every server built with this callback.
    return [&received](std::vector<std::string> argv, std::string cwd) {
      std::lock_guard lock(received.mutex);
      received.launches.push_back({std::move(argv), std::move(cwd)});
      received.thread = std::this_thread::get_id();
    };
  }

  std::unique_ptr<SingleInstanceServer> first_instance(Received& received) {
    // The launch is empty because a first instance forwards nothing. Any other outcome adds a
    // failure and yields nullptr, which callers assert against.
    auto outcome = start_single_instance(names_, recorder(received), {}, options_);
    EXPECT_TRUE(outcome.has_value());
    if (!outcome || !std::holds_alternative<FirstInstance>(*outcome)) {
      ADD_FAILURE() << "not the first instance";
      return nullptr;
    }
    return std::move(std::get<FirstInstance>(*outcome).server);
  }

  util::GObjectPtr<GDBusConnection> connect() {
    util::GErrorPtr error;
    // MESSAGE_BUS_CONNECTION makes the connection register with the daemon before returning, so it
    // gets a unique name and can own names or call them.
    auto* c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, util::out(error));
    EXPECT_NE(c, nullptr) << util::message_of(error);
    // adopt takes over the single reference returned by the constructor. On failure the pointer
    // holds null, and the EXPECT above has already recorded why.
    return util::GObjectPtr<GDBusConnection>::adopt(c);
  }

  // Calls the first instance directly with `body`; the error text, or empty on success.
  std::string call(GVariant* body) {
    auto c = connect();
    util::GErrorPtr error;
    // No reply type is given, so any reply counts as success. A floating `body` is consumed by the
    // call, so callers pass g_variant_new results straight in. The 5000 ms timeout bounds a hang.
    GVariant* reply = g_dbus_connection_call_sync(
        c.get(), names_.bus_name.c_str(), names_.object_path.c_str(), "org.SingleInstance.DBus",
        "ExecuteCallback", body, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, util::out(error));
    if (reply == nullptr) return util::message_of(error);
    g_variant_unref(reply);
    return {};
  }

  fs::path dir_;
  GPid daemon_ = 0;
  std::string address_;
  SingleInstanceOptions options_;
  SingleInstanceNames names_;
};

TEST_F(SessionBus, ALaterLaunchHandsItsArgumentsToTheFirst) {
  Received received;
  auto server = first_instance(received);
  ASSERT_TRUE(server);

  const auto launch = forwarded_launch({"quarle-cloud", "--open", "n\xffo"}, "/home/ada/\xe9t\xe9");
  // Same names and bus as the running server, so this call finds the name taken and forwards
  // `launch` to its owner.
  const auto later = start_single_instance(names_, recorder(received), launch, options_);
  ASSERT_TRUE(later.has_value()) << later.error().message;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*later));

  // The lock is taken without waiting, so the test requires the callback to have finished before
  // start_single_instance returned HandedOver.
  std::lock_guard lock(received.mutex);
  ASSERT_EQ(received.launches.size(), 1U);
  EXPECT_EQ(received.launches[0].argv,
            (std::vector<std::string>{"quarle-cloud", "--open", "n\xef\xbf\xbdo"}));
  // The cwd is decoded by the same lossy rule as argv, and each of its two invalid bytes becomes
  // one replacement character.
  EXPECT_EQ(received.launches[0].cwd, "/home/ada/\xef\xbf\xbdt\xef\xbf\xbd");
  // Answered on the connection's own thread, not the caller's.
  EXPECT_NE(received.thread, std::this_thread::get_id());
}

TEST_F(SessionBus, ServesTheMethodsIntrospection) {
  Received received;
  auto server = first_instance(received);
  ASSERT_TRUE(server);
  auto c = connect();
  util::GErrorPtr error;
  // Passing `(s)` as the reply type makes any other reply shape an error.
  GVariant* reply = g_dbus_connection_call_sync(
      c.get(), names_.bus_name.c_str(), names_.object_path.c_str(),
      "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, util::out(error));
  ASSERT_NE(reply, nullptr) << util::message_of(error);
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  util::GErrorPtr parse_error;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, util::out(parse_error));
  ASSERT_NE(node, nullptr);
  GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, "org.SingleInstance.DBus");
  ASSERT_NE(iface, nullptr);
  GDBusMethodInfo* method = g_dbus_interface_info_lookup_method(iface, "ExecuteCallback");
  ASSERT_NE(method, nullptr);
  // in_args is a null-terminated array. The first two entries must exist before their names are
  // read, and the third slot must be the terminator, so the method takes exactly two arguments.
  ASSERT_NE(method->in_args[0], nullptr);
  ASSERT_NE(method->in_args[1], nullptr);
  EXPECT_STREQ(method->in_args[0]->name, "argv");
  EXPECT_STREQ(method->in_args[0]->signature, "as");
  EXPECT_STREQ(method->in_args[1]->name, "cwd");
  EXPECT_STREQ(method->in_args[1]->signature, "s");
  EXPECT_EQ(method->in_args[2], nullptr);
  // A null out_args and an empty one both mean the method returns nothing.
  EXPECT_TRUE(method->out_args == nullptr || method->out_args[0] == nullptr);
  g_dbus_node_info_unref(node);
  g_variant_unref(reply);
}

TEST_F(SessionBus, AnOwnerThatNeverAnswersFailsTheHandOver) {
  // Holds the name but drops every call addressed to it.
  auto owner = connect();
  // The filter sees every message on this connection. Unreffing an incoming method call and
  // returning null drops it, so a caller waits until its own timeout.
  g_dbus_connection_add_filter(
      owner.get(),
      [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
        if (incoming &&
            g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
          g_object_unref(message);
          return nullptr;
        }
        return message;
      },
      nullptr, nullptr);
  util::GErrorPtr error;
  // The RequestName reply is an incoming return, not a call, so the filter lets it through and
  // this connection ends up owning the bus name.
  GVariant* reply = g_dbus_connection_call_sync(
      owner.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", names_.bus_name.c_str(), 4U), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, util::out(error));
  ASSERT_NE(reply, nullptr) << util::message_of(error);
  g_variant_unref(reply);

  // A short timeout keeps the test quick, and the wording of the resulting error is part of what
  // is checked.
  options_.call_timeout_ms = 300;
  const auto later = start_single_instance(names_, {}, forwarded_launch({"q"}, "/"), options_);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message,
            "failed to forward arguments to the running instance: Timeout was reached");
}

TEST_F(SessionBus, WithoutAReachableBusTheLaunchRunsUnprotectedAndSilently) {
  // The socket path lies inside the test's own directory and is never created, so connecting fails
  // at once.
  options_.bus_address = "unix:path=" + (dir_ / "no-such-socket").string();
  ::testing::internal::CaptureStderr();
  const auto outcome = start_single_instance(names_, {}, {}, options_);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<Unprotected>(*outcome));
  // Not reaching a bus is treated as a normal case, so nothing may be written to stderr.
  EXPECT_EQ(printed, "");
}

TEST_F(SessionBus, TheNameIsFreeAgainOnceTheFirstInstanceCloses) {
  Received received;
  auto server = first_instance(received);
  ASSERT_TRUE(server);
  // Destroying the server must release the name; otherwise the next start would be handed over
  // instead of becoming first.
  server.reset();
  auto next = first_instance(received);
  EXPECT_TRUE(next);
  // Neither start passes a launch to a running owner, so the callback never runs.
  EXPECT_TRUE(received.launches.empty());
}

TEST_F(SessionBus, RefusesBodiesOfAnotherType) {
  Received received;
  auto server = first_instance(received);
  ASSERT_TRUE(server);
  // A single string instead of `(ass)` is turned away with InvalidArgs before the callback runs.
  const std::string refused = call(g_variant_new("(s)", "quarle-cloud"));
  EXPECT_NE(refused.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << refused;
  // `^as` takes a null-terminated string array, and the std::array temporary lives until the end
  // of the full call. A body of the right type returns no error.
  EXPECT_EQ(call(g_variant_new("(^ass)", std::array<const char*, 2>{"q", nullptr}.data(), "/")),
            "");
  std::lock_guard lock(received.mutex);
  // Only the accepted call reached the callback.
  ASSERT_EQ(received.launches.size(), 1U);
  EXPECT_EQ(received.launches[0].argv, std::vector<std::string>{"q"});
}

TEST_F(SessionBus, RefusesCallersRunningAsAnotherUser) {
  // Switching to another uid needs root, so without it the test is skipped rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a caller as another user";
  Received received;
  auto server = first_instance(received);
  ASSERT_TRUE(server);

  const std::string dest = "--dest=" + names_.bus_name;
  const std::string method = std::string("org.SingleInstance.DBus.ExecuteCallback");
  const std::string bus = "--bus=" + address_;
  // setpriv drops to a different uid and gid with no supplementary groups, then runs dbus-send.
  // dbus-send calls ExecuteCallback on the private bus with a one-element argv and cwd `/`.
  const char* argv[] = {"setpriv",        "--reuid=65534",  "--regid=65534",
                        "--clear-groups", "dbus-send",      bus.c_str(),
                        "--print-reply",  dest.c_str(),     names_.object_path.c_str(),
                        method.c_str(),   "array:string:q", "string:/",
                        nullptr};
  gchar* err_text = nullptr;
  gint status = 0;
  util::GErrorPtr error;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                           nullptr, nullptr, &err_text, &status, util::out(error)))
      << util::message_of(error);
  const std::string stderr_text = err_text != nullptr ? err_text : "";
  g_free(err_text);
  // dbus-send must exit with failure. The bus policy allows every user, so the AccessDenied it
  // prints has to come from the first instance.
  EXPECT_FALSE(g_spawn_check_wait_status(status, nullptr));
  EXPECT_NE(stderr_text.find("AccessDenied"), std::string::npos) << stderr_text;
  std::lock_guard lock(received.mutex);
  // The refused call never reaches the callback.
  EXPECT_TRUE(received.launches.empty());
}

}  // namespace
}  // namespace quarle::session
