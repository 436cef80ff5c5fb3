// One running instance per session bus in the real program: later launches hand over and end,
// the first instance brings its window back, and the cases where no hand-over can happen.

#include <gio/gio.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "harness/openbox.hpp"
#include "program_fixture.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBusName = "com.tessilar.quarle.cloud.SingleInstance";

class SingleInstance : public ProgramFixture {
 protected:
  // A later launch from `directory` with `args`; its output goes to files of its own.
  harness::Process launch_again(const std::vector<std::string>& args = {},
                                const fs::path& directory = {},
                                const harness::EnvChanges& extra = {}) {
    // The program path comes first as argv[0], followed by the caller's arguments in their given
    // order.
    std::vector<std::string> argv{QUARLE_PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // The working directory falls back to the test home when none is given. Output goes to
    // later.out and later.err rather than the first instance's files, so later_errors() sees only
    // the later launch.
    return take(
        harness::Process::spawn({.argv = argv,
                                 .env = harness::merged(program_env(), extra),
                                 .working_directory = directory.empty() ? home->home() : directory,
                                 .stdout_path = home->scratch() / "later.out",
                                 .stderr_path = home->scratch() / "later.err"}),
        "later launch");
  }
  std::string later_errors() const { return harness::read_file(home->scratch() / "later.err"); }

  // A connection of the test's own to the session bus.
  static util::GObjectPtr<GDBusConnection> bus() {
    // Resolves the session bus address from the environment and connects as a message bus client,
    // so the connection is registered with the bus daemon and can call it; a failure at either
    // step throws with the GLib error text.
    util::GErrorPtr error;
    util::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, util::out(error)));
    if (!address) throw std::runtime_error("no session bus: " + util::message_of(error));
    auto* c = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, util::out(error));
    if (c == nullptr) throw std::runtime_error("cannot connect: " + util::message_of(error));
    return util::GObjectPtr<GDBusConnection>::adopt(c);
  }

  // Asks the bus daemon whether any connection holds kBusName; a failed call, including one that
  // exceeds the 5000 ms timeout, counts as not owned.
  static bool name_has_owner(GDBusConnection* c) {
    GVariant* reply = g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  // Opened when the fixture is built, so every test in this suite needs an X display even before
  // it starts anything.
  harness::X11Probe x = take(harness::X11Probe::open(), "display");
};

TEST_F(SingleInstance, ALaterLaunchEndsWithoutAWindowAndTheFirstComesBack) {
  auto wm = take(harness::Openbox::start(), "openbox");
  auto first = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  ASSERT_TRUE(eventually([&] { return x.managed(window); }, 10s));
  check(x.iconify(window), "minimise");
  ASSERT_TRUE(eventually([&] { return x.iconic(window); }, 10s));

  // Same environment and home as the first instance, so the later launch finds the bus name taken
  // and should hand over instead of opening a window.
  auto later = launch_again();
  const auto status = later.wait_for(20s);
  ASSERT_TRUE(status) << "the later launch did not end";
  EXPECT_TRUE(status->exited_with(0)) << status->describe() << ": " << later_errors();
  EXPECT_EQ(later_errors(), "");
  EXPECT_TRUE(eventually([&] { return !x.iconic(window) && x.viewable(window); }, 10s))
      << "the first instance's window stayed minimised";
  // Still the same window id, so no second window was created by the hand-over.
  EXPECT_EQ(x.find_window(kProductName), window);
  EXPECT_TRUE(first.running());
  // The later launch wrote no window state.
  EXPECT_FALSE(fs::exists(home->config_home() / "com.tessilar.quarle.cloud"));
}

TEST_F(SingleInstance, ExtraArgumentsFromAnotherDirectoryChangeNothingVisible) {
  auto wm = take(harness::Openbox::start(), "openbox");
  auto first = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  ASSERT_TRUE(eventually([&] { return x.managed(window); }, 10s));
  // Lets the window manager finish placing the window before its geometry is taken as the
  // baseline.
  std::this_thread::sleep_for(300ms);
  const auto before = take(x.geometry(window), "geometry");

  const fs::path elsewhere = home->scratch() / "elsewhere";
  fs::create_directories(elsewhere);
  // A URL, an option and a byte that is not valid UTF-8, sent from another working directory;
  // launched() staying empty shows none of them was acted on.
  auto later = launch_again({"--open", "https://example.org/", "not utf-8: \xff"}, elsewhere);
  const auto status = later.wait_for(20s);
  ASSERT_TRUE(status) << "the later launch did not end";
  EXPECT_TRUE(status->exited_with(0)) << status->describe() << ": " << later_errors();
  // Gives the first instance time to react to the forwarded launch before its geometry is
  // compared.
  std::this_thread::sleep_for(500ms);
  const auto after = take(x.geometry(window), "geometry");
  EXPECT_EQ(std::tie(after.x, after.y, after.width, after.height),
            std::tie(before.x, before.y, before.width, before.height));
  EXPECT_EQ(x.find_window(kProductName), window);
  EXPECT_EQ(launched(), "") << "the arguments were acted on";
  EXPECT_TRUE(first.running());
}

TEST_F(SingleInstance, WithoutAReachableBusEachLaunchRunsAsItsOwnInstance) {
  // A dead socket: with the address unset and a display present, the bus library would start a
  // bus of its own.
  const harness::EnvChanges no_bus{
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home->scratch() / "no-bus").string()}};
  start_host_without_update();
  auto first = start_program(no_bus);
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  // Both launches get the same dead socket address, so neither can claim the name or find an owner
  // to hand over to.
  auto later = launch_again({}, {}, no_bus);
  // The later launch stays, with a window of its own.
  EXPECT_FALSE(later.wait_for(3s).has_value()) << later_errors();
  EXPECT_TRUE(first.running());
  check(x.close(window), "close");
  const auto status = first.wait_for(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  // The program says nothing; only WebKit's sandboxed helpers (their own process ids, from 2 in
  // their namespace) warn that they find no bus.
  const std::regex webkit_helper(R"(\*\* \((WebKit\w+|process):\d+\): WARNING \*\*: .*)");
  std::istringstream errors(harness::read_file(home->scratch() / "program.err"));
  for (std::string line; std::getline(errors, line);) {
    if (!line.empty()) {
      EXPECT_TRUE(std::regex_match(line, webkit_helper)) << line;
    }
  }
}

TEST_F(SingleInstance, AnOwnerThatNeverAnswersMakesTheLaterLaunchAbort) {
  // Holds the name but drops every call addressed to it.
  auto owner = bus();
  // For incoming method calls the filter releases the message and returns null, which drops it, so
  // the later launch's forwarding call never gets a reply while other traffic passes.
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
  // Claims the name on the bus with flag 4, the do-not-queue flag; only the call's success is
  // checked, not the returned ownership code.
  GVariant* reply = g_dbus_connection_call_sync(
      owner.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kBusName, 4U), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);

  auto later = launch_again();
  // The bus library waits 25 s for an answer.
  const auto status = later.wait_for(60s);
  ASSERT_TRUE(status) << "the later launch did not end";
  // A failed hand-over ends the later launch with SIGABRT after it has written the error line
  // checked below.
  EXPECT_TRUE(status->signaled && status->signal == SIGABRT) << status->describe();
  const std::string errors = later_errors();
  EXPECT_TRUE(errors.starts_with("error while running Quarle Cloud: ")) << errors;
  EXPECT_NE(errors.find("failed to forward arguments to the running instance: "), std::string::npos)
      << errors;
  // No window appeared, so the aborting launch never went on to run as an instance of its own.
  EXPECT_FALSE(x.find_window(kProductName).has_value());
}

TEST_F(SingleInstance, TheNameIsGivenUpAtExitSoTheNextLaunchIsFirst) {
  // A separate connection that only watches, so its queries do not depend on the program's own
  // connection.
  auto watcher = bus();
  auto first = start_program();
  auto window = take(x.wait_for_window(kProductName, 30s), "window");
  EXPECT_TRUE(name_has_owner(watcher.get()));
  check(x.close(window), "close");
  ASSERT_TRUE(first.wait_for(30s));
  // Once the first instance has exited, the name has no owner, so the next start_program claims it
  // instead of handing over.
  EXPECT_FALSE(name_has_owner(watcher.get()));

  auto next = start_program();
  window = take(x.wait_for_window(kProductName, 30s), "window");
  EXPECT_TRUE(next.running());
  EXPECT_TRUE(name_has_owner(watcher.get()));
}

}  // namespace
}  // namespace quarle::itest
